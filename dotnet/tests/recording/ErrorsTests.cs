// The exceptions a .NET caller sees: a null callback or name, a runner the factory refuses or fails to
// make, a released facade, and every kind of error the runner raises, with exact types, texts and names.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using NUnit.Framework;

namespace OrvaneIFCli.RecordingTests
{
    [TestFixture]
    public class ErrorsTests : RecordingFixture
    {
        private const string Name = "errors";
        private static readonly string NameHex = RecordingRunner.Hex(Encoding.UTF8.GetBytes(Name));

        [Test]
        public void NullCallbackIsRefusedBeforeTheNameOrTheFactory()
        {
            var error = Assert.Throws<ArgumentNullException>(() => new OrvaneIFCli(null, null));
            Assert.That(error.ParamName, Is.EqualTo("callback"));
            Assert.That(error.Message, Is.EqualTo(new ArgumentNullException("callback").Message));
            Assert.That(RecordingRunner.FactoryNames(), Is.Empty);
        }

        [Test]
        public void NullNameIsRefusedWithTheConversionParameterName()
        {
            var error = Assert.Throws<ArgumentNullException>(() => new OrvaneIFCli(null, new DiscardingCallback()));
            Assert.That(error.ParamName, Is.EqualTo("NULLPTR is not supported for this conversion."));
            Assert.That(RecordingRunner.FactoryNames(), Is.Empty);
        }

        [Test]
        public void RunnerNameTheFactoryRefusesRaisesInvalidOperationException()
        {
            RecordingRunner.orvane_test_returnNullOnNextCreate();
            var error = Assert.Throws<InvalidOperationException>(() => new OrvaneIFCli(Name, new DiscardingCallback()));
            Assert.That(error.Message, Is.EqualTo("The runner library made no runner named 'errors'."));
            Assert.That(RecordingRunner.FactoryNames(), Is.EqualTo(new[] { "create " + NameHex }));
        }

        [Test]
        public void FactoryErrorPassesWithItsTextAndNoFacadeRemains()
        {
            RecordingRunner.orvane_test_raiseOnNextCreate("std::runtime_error", "no licence \u00e4");
            var error = Assert.Throws<SEHException>(() => new OrvaneIFCli(Name, new DiscardingCallback()));
            Assert.That(error.Message, Is.EqualTo("no licence \u00e4"));
            Assert.That(error.Data["OrvaneIFCli.NativeType"], Is.EqualTo("std::exception"));
            // The name is free again: the next facade gets its runner.
            using (var facade = new OrvaneIFCli(Name, new DiscardingCallback())) facade.disconnectOrvane();
        }

        public static IEnumerable<TestCaseData> ReleasedCalls()
        {
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.connectOrvane(""))).SetName("connectOrvane");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.disconnectOrvane())).SetName("disconnectOrvane");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.getCameraList())).SetName("getCameraList");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.prepareGrab("c", "{}"))).SetName("prepareGrab");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.startGrab("c", 1, 1, "{}"))).SetName("startGrab");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.stopGrab("c"))).SetName("stopGrab");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.swtrigger("c", "p"))).SetName("swtrigger(cameraId, imagePath)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.swtrigger("c"))).SetName("swtrigger(cameraId)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.setExposure("c", 1))).SetName("setExposure");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.getExposure("c"))).SetName("getExposure");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.setGain("c", 1))).SetName("setGain");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.getGain("c"))).SetName("getGain");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.setCameraSetting("c", "{}"))).SetName("setCameraSetting");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.getCameraSetting("c"))).SetName("getCameraSetting");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.changeRunMode("c", RunMode.CONTINUOUS))).SetName("changeRunMode");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.getRunMode("c"))).SetName("getRunMode");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.hookCommand("c", "{}"))).SetName("hookCommand");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.getInterfaceVersion())).SetName("getInterfaceVersion");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.getAdapterVersion())).SetName("getAdapterVersion");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.logging("m"))).SetName("logging");
        }

        [Test, TestCaseSource("ReleasedCalls")]
        public void OperationOnAReleasedFacadeRaisesObjectDisposedException(Action<OrvaneIFCli> call)
        {
            var facade = new OrvaneIFCli(Name, new DiscardingCallback());
            facade.Dispose();
            var error = Assert.Throws<ObjectDisposedException>(() => call(facade));
            Assert.That(error.ObjectName, Is.EqualTo("OrvaneIFCli"));
            Assert.That(error.Message, Is.EqualTo(new ObjectDisposedException("OrvaneIFCli").Message));
            Assert.That(RecordingRunner.Calls(Name), Is.Empty);
        }

        [Test]
        public void DisposingTwiceDestroysTheRunnerOnceWithTheConstructionName()
        {
            var facade = new OrvaneIFCli(Name, new DiscardingCallback());
            facade.Dispose();
            facade.Dispose();
            Assert.That(RecordingRunner.FactoryNames(), Is.EqualTo(new[] { "create " + NameHex, "destroy " + NameHex }));
        }

        /// <summary>A C++ error the runner raises, and the exception, text and name the caller must see.</summary>
        public static IEnumerable<TestCaseData> RunnerErrors()
        {
            yield return new TestCaseData("ArgumentException", typeof(ArgumentException), "bad \u00e4", null).SetName("ArgumentException");
            yield return new TestCaseData("ArgumentExceptionWithName", typeof(ArgumentException), "bad", "value").SetName("ArgumentException with a parameter name");
            yield return new TestCaseData("ArgumentNullException", typeof(ArgumentNullException), null, "param").SetName("ArgumentNullException");
            yield return new TestCaseData("ArgumentOutOfRangeException", typeof(ArgumentOutOfRangeException), null, "Size of string exceeds INT_MAX.").SetName("ArgumentOutOfRangeException");
            yield return new TestCaseData("InvalidOperationException", typeof(InvalidOperationException), "not now", null).SetName("InvalidOperationException");
            yield return new TestCaseData("ObjectDisposedException", typeof(ObjectDisposedException), null, "Other").SetName("ObjectDisposedException");
            yield return new TestCaseData("InsufficientMemoryException", typeof(InsufficientMemoryException), null, null).SetName("InsufficientMemoryException");
            yield return new TestCaseData("OutOfMemoryException", typeof(OutOfMemoryException), "no room", null).SetName("OutOfMemoryException");
            yield return new TestCaseData("std::bad_alloc", typeof(OutOfMemoryException), null, null).SetName("std::bad_alloc");
            yield return new TestCaseData("Exception", typeof(SystemException), "plain", null).SetName("Exception");
            yield return new TestCaseData("Json::RuntimeError", typeof(SEHException), "json runtime", "Json::RuntimeError").SetName("Json::RuntimeError");
            yield return new TestCaseData("Json::LogicError", typeof(SEHException), "json logic", "Json::LogicError").SetName("Json::LogicError");
            yield return new TestCaseData("std::runtime_error", typeof(SEHException), "injected fault", "std::exception").SetName("std::runtime_error");
            yield return new TestCaseData("int", typeof(SEHException), "a C++ exception that is not a std::exception", "unknown").SetName("a thrown int");
        }

        [Test, TestCaseSource("RunnerErrors")]
        public void RunnerErrorReachesTheCallerAsTheMatchingException(string kind, Type expectedType, string message, string name)
        {
            using (var facade = new OrvaneIFCli(Name, new DiscardingCallback()))
            {
                RecordingRunner.orvane_test_raiseOnNext(Name, "connectOrvane", kind, message ?? name ?? "");
                Exception error = null;
                try
                {
                    facade.connectOrvane("c");
                }
                catch (Exception caught)
                {
                    error = caught;
                }
                Assert.That(error, Is.Not.Null);
                Assert.That(error.GetType(), Is.EqualTo(expectedType));
                if (error is ArgumentNullException) Assert.That(((ArgumentException)error).ParamName, Is.EqualTo(name));
                else if (error is ArgumentOutOfRangeException) Assert.That(((ArgumentException)error).ParamName, Is.EqualTo(name));
                else if (error is ArgumentException)
                {
                    Assert.That(((ArgumentException)error).ParamName, Is.EqualTo(name));
                    Assert.That(error.Message, Is.EqualTo(new ArgumentException(message, name).Message));
                }
                else if (error is ObjectDisposedException) Assert.That(((ObjectDisposedException)error).ObjectName, Is.EqualTo(name));
                else if (error is InsufficientMemoryException) Assert.That(error.Message, Is.EqualTo(new InsufficientMemoryException().Message));
                else if (error is SEHException)
                {
                    Assert.That(error.Message, Is.EqualTo(message));
                    Assert.That(error.Data["OrvaneIFCli.NativeType"], Is.EqualTo(name));
                }
                else if (message != null) Assert.That(error.Message, Is.EqualTo(message));
                // The facade stays usable after the runner's error.
                Assert.That(facade.connectOrvane("c"), Is.EqualTo(0));
            }
        }
    }
}
