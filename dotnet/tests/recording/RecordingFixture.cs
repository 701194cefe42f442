// What every test of the recording runner starts and ends with: the runner's programmed state cleared,
// and the fixture's own set-up and tear-down, run the way the test framework at hand runs them.
using System;
using NUnit.Framework;

namespace OrvaneIFCli.RecordingTests
{
    /// <summary>
    /// Clears the recording runner before and after every test, around <see cref="SetUp"/> and
    /// <see cref="TearDown"/>: NUnit calls them through its attributes on one fixture object, xunit makes
    /// an object per test and calls them from the constructor and Dispose.
    /// </summary>
    public abstract class RecordingFixture : IDisposable
    {
#if XUNIT
        protected RecordingFixture()
        {
            RecordingRunner.orvane_test_reset();
            SetUp();
        }

        /// <summary>Ends the test.</summary>
        public void Dispose()
        {
            TearDown();
            RecordingRunner.orvane_test_reset();
        }
#else
        /// <summary>Starts a test.</summary>
        [SetUp]
        public void StartTest()
        {
            RecordingRunner.orvane_test_reset();
            SetUp();
        }

        /// <summary>Ends a test.</summary>
        [TearDown]
        public void EndTest()
        {
            TearDown();
            RecordingRunner.orvane_test_reset();
        }

        /// <summary>Nothing to release beyond what each test's end released.</summary>
        public void Dispose() { }
#endif

        /// <summary>The fixture's own set-up, after the runner was cleared.</summary>
        protected virtual void SetUp() { }

        /// <summary>The fixture's own tear-down, before the runner is cleared.</summary>
        protected virtual void TearDown() { }
    }
}
