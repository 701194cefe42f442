// The twenty operations against the recording runner: which runner operation each reaches, the exact
// narrow bytes and documents it receives, the result that comes back, and null texts refused before it.
using System;
using System.Collections.Generic;
using System.Text;
using NUnit.Framework;

namespace OrvaneIFCli.RecordingTests
{
    [TestFixture]
    public class OperationsTests : RecordingFixture
    {
        private const string Name = "ops";
        private const string Camera = "Kamera-\u00e4";
        private const int Programmed = -7;
        private const string NullText = "NULLPTR is not supported for this conversion.";

        private OrvaneIFCli mFacade;

        protected override void SetUp()
        {
            mFacade = new OrvaneIFCli(Name, new DiscardingCallback());
        }

        protected override void TearDown()
        {
            mFacade.Dispose();
        }

        /// <summary>One operation: its call, the runner operation's name, the call line the runner must record and the result expected.</summary>
        public class OperationCase
        {
            public string Label;
            public string RunnerOperation;
            public Func<OrvaneIFCli, object> Call;
            public string ExpectedLine;
            public object ExpectedResult;

            public override string ToString()
            {
                return Label;
            }
        }

        private static OperationCase Case(string label, string runnerOperation, Func<OrvaneIFCli, object> call, string line, object result)
        {
            return new OperationCase { Label = label, RunnerOperation = runnerOperation, Call = call, ExpectedLine = line, ExpectedResult = result };
        }

        public static IEnumerable<OperationCase> Operations()
        {
            yield return Case("connectOrvane", "connectOrvane", f => f.connectOrvane("conf-\u00fc"), RecordingRunner.Line("connectOrvane", new[] { "conf-\u00fc" }), Programmed);
            yield return Case("disconnectOrvane", "disconnectOrvane", f => f.disconnectOrvane(), RecordingRunner.Line("disconnectOrvane"), Programmed);
            yield return Case("prepareGrab", "prepareGrab", f => f.prepareGrab(Camera, "{\"poolSize\": 2}"),
                              RecordingRunner.Line("prepareGrab", new[] { Camera }, new[] { "{\"poolSize\":2}" }), Programmed);
            yield return Case("prepareGrab of a text that is not JSON", "prepareGrab", f => f.prepareGrab(Camera, "not json"),
                              RecordingRunner.Line("prepareGrab", new[] { Camera }, new[] { "null" }), Programmed);
            yield return Case("startGrab with the largest scan id", "startGrab", f => f.startGrab(Camera, 4294967295u, 5u, "[1, 2"),
                              RecordingRunner.Line("startGrab", new[] { Camera }, new[] { "[1,2]" }, new long[] { 4294967295L, 5 }), Programmed);
            yield return Case("stopGrab", "stopGrab", f => f.stopGrab(Camera), RecordingRunner.Line("stopGrab", new[] { Camera }), Programmed);
            yield return Case("swtrigger with an image", "swtrigger(cameraId, imagePath)", f => f.swtrigger(Camera, "/tmp/\u00e4.png"),
                              RecordingRunner.Line("swtrigger(cameraId, imagePath)", new[] { Camera, "/tmp/\u00e4.png" }), Programmed);
            yield return Case("swtrigger", "swtrigger(cameraId)", f => f.swtrigger(Camera), RecordingRunner.Line("swtrigger(cameraId)", new[] { Camera }), Programmed);
            yield return Case("setExposure", "setExposure", f => f.setExposure(Camera, -5),
                              RecordingRunner.Line("setExposure", new[] { Camera }, null, new long[] { -5 }), Programmed);
            yield return Case("getExposure", "getExposure", f => f.getExposure(Camera), RecordingRunner.Line("getExposure", new[] { Camera }), Programmed);
            yield return Case("setGain", "setGain", f => f.setGain(Camera, int.MaxValue),
                              RecordingRunner.Line("setGain", new[] { Camera }, null, new long[] { int.MaxValue }), Programmed);
            yield return Case("getGain", "getGain", f => f.getGain(Camera), RecordingRunner.Line("getGain", new[] { Camera }), Programmed);
            yield return Case("setCameraSetting", "setCameraSetting", f => f.setCameraSetting(Camera, "{\"gain\": 5} trailing words"),
                              RecordingRunner.Line("setCameraSetting", new[] { Camera }, new[] { "{\"gain\":5}" }), Programmed);
            yield return Case("changeRunMode by number", "changeRunMode", f => f.changeRunMode(Camera, (RunMode)7),
                              RecordingRunner.Line("changeRunMode", new[] { Camera }, null, new long[] { 7 }), Programmed);
            yield return Case("changeRunMode", "changeRunMode", f => f.changeRunMode(Camera, RunMode.HW_TRIGGER),
                              RecordingRunner.Line("changeRunMode", new[] { Camera }, null, new long[] { 2 }), Programmed);
            yield return Case("hookCommand", "hookCommand", f => f.hookCommand(Camera, "{\"command\": \"trigger\" /* c */}"),
                              RecordingRunner.Line("hookCommand", new[] { Camera }, new[] { "{\"command\":\"trigger\" /* c */}" }), Programmed);
            yield return Case("logging", "logging", f => { f.logging("line \u00e4"); return null; }, RecordingRunner.Line("logging", new[] { "line \u00e4" }), null);
            yield return Case("logging of an empty message", "logging", f => { f.logging(""); return null; }, RecordingRunner.Line("logging", new[] { "" }), null);
        }

        [Test, TestCaseSource("Operations")]
        public void OperationReachesRunnerWithItsArgumentsAndReturnsItsResult(OperationCase operation)
        {
            RecordingRunner.orvane_test_setResult(Name, operation.RunnerOperation, Programmed);
            object result = operation.Call(mFacade);
            Assert.That(result, Is.EqualTo(operation.ExpectedResult));
            Assert.That(RecordingRunner.Calls(Name), Is.EqualTo(new[] { operation.ExpectedLine }));
        }

        [Test]
        public void GetCameraListReturnsRunnerEntriesInOrderDespiteAFailedResult()
        {
            RecordingRunner.SetCameraList(Name, Encoding.UTF8.GetBytes("zeta"), new byte[] { 0x61, 0x00, 0x62 }, Encoding.UTF8.GetBytes("\u65e5\u672c"));
            RecordingRunner.orvane_test_setResult(Name, "getCameraList", -3);
            List<string> cameras = mFacade.getCameraList();
            Assert.That(cameras, Is.EqualTo(new[] { "zeta", "a\u0000b", "\u65e5\u672c" }));
            Assert.That(RecordingRunner.Calls(Name), Is.EqualTo(new[] { RecordingRunner.Line("getCameraList") }));
        }

        [Test]
        public void GetCameraListOfNoCamerasIsAnEmptyList()
        {
            List<string> cameras = mFacade.getCameraList();
            Assert.That(cameras, Is.Not.Null);
            Assert.That(cameras, Is.Empty);
        }

        [Test]
        [TestCase("null", "null\n")]
        [TestCase("{}", "{}\n")]
        [TestCase("{\"b\": 1, \"a\": [1, 2]}", "{\n   \"a\" : [ 1, 2 ],\n   \"b\" : 1\n}\n")]
        public void GetCameraSettingReturnsTheStyledDocument(string document, string expected)
        {
            RecordingRunner.orvane_test_setCameraSetting(Name, document);
            Assert.That(mFacade.getCameraSetting(Camera), Is.EqualTo(expected));
            Assert.That(RecordingRunner.Calls(Name), Is.EqualTo(new[] { RecordingRunner.Line("getCameraSetting", new[] { Camera }) }));
        }

        [Test]
        [TestCase(1, RunMode.SW_TRIGGER)]
        [TestCase(9, (RunMode)9)]
        [TestCase(-2, (RunMode)(-2))]
        public void GetRunModePassesTheRunnerNumberThrough(int runnerMode, RunMode expected)
        {
            RecordingRunner.orvane_test_setRunMode(Name, runnerMode);
            Assert.That(mFacade.getRunMode(Camera), Is.EqualTo(expected));
            Assert.That(RecordingRunner.Calls(Name), Is.EqualTo(new[] { RecordingRunner.Line("getRunMode", new[] { Camera }) }));
        }

        [Test]
        public void GetInterfaceVersionReturnsTheRunnerTextWithZeroAndNonAsciiUnits()
        {
            RecordingRunner.SetInterfaceVersion(Name, new byte[] { 0x76, 0x00, 0xc3, 0xbc, 0xf0, 0x9f, 0x98, 0x80 });
            Assert.That(mFacade.getInterfaceVersion(), Is.EqualTo("v\u0000\u00fc\ud83d\ude00"));
            Assert.That(RecordingRunner.Calls(Name), Is.EqualTo(new[] { RecordingRunner.Line("getInterfaceVersion") }));
        }

        [Test]
        [TestCase("A", "B", 1u, 20u, "A_B.1.20")]
        [TestCase("", "", 0u, 0u, "_.0.0")]
        [TestCase("Sim", "Adapter", 4294967295u, 7u, "Sim_Adapter.4294967295.7")]
        public void GetAdapterVersionFormatsTheRunnerRecord(string name, string adapter, uint major, uint minor, string expected)
        {
            RecordingRunner.orvane_test_setVersionInfo(Name, name, adapter, major, minor);
            Assert.That(mFacade.getAdapterVersion(), Is.EqualTo(expected));
            Assert.That(RecordingRunner.Calls(Name), Is.EqualTo(new[] { RecordingRunner.Line("getAdapterVersion") }));
        }

        /// <summary>
        /// Texts with their UTF-8 bytes, from code: an attribute's text is stored in UTF-8, which has no
        /// form for an unpaired surrogate, so a compiler that writes one there changes it.
        /// </summary>
        public static IEnumerable<TestCaseData> TextArguments()
        {
            yield return new TestCaseData("a\u0000b", "610062");
            yield return new TestCaseData("x\ud800y", "78efbfbd79");
            yield return new TestCaseData("\udc00", "efbfbd");
            yield return new TestCaseData("\u00fc\u65e5\ud83d\ude00", "c3bce697a5f09f9880");
            yield return new TestCaseData("", "");
        }

        [Test, TestCaseSource("TextArguments")]
        public void TextArgumentsArriveWithEveryUnitConvertedByTheBridge(string cameraId, string expectedHex)
        {
            // UTF-8 is the tests' code page: a lone surrogate becomes U+FFFD there, a zero unit a zero byte;
            // a text cut at its zero or mangled on the way in would give other bytes.
            mFacade.stopGrab(cameraId);
            Assert.That(RecordingRunner.Calls(Name), Is.EqualTo(new[] { "stopGrab|" + expectedHex + "||" }));
        }

        public static IEnumerable<TestCaseData> NullTextCalls()
        {
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.connectOrvane(null))).SetName("connectOrvane(null)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.prepareGrab(null, "{}"))).SetName("prepareGrab(null, param)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.prepareGrab(Camera, null))).SetName("prepareGrab(cameraId, null)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.startGrab(null, 1, 1, "{}"))).SetName("startGrab(null, ...)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.startGrab(Camera, 1, 1, null))).SetName("startGrab(..., null)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.stopGrab(null))).SetName("stopGrab(null)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.swtrigger(null, "p"))).SetName("swtrigger(null, imagePath)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.swtrigger(Camera, null))).SetName("swtrigger(cameraId, null)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.swtrigger(null))).SetName("swtrigger(null)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.setExposure(null, 1))).SetName("setExposure(null, value)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.getExposure(null))).SetName("getExposure(null)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.setGain(null, 1))).SetName("setGain(null, value)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.getGain(null))).SetName("getGain(null)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.setCameraSetting(null, "{}"))).SetName("setCameraSetting(null, param)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.setCameraSetting(Camera, null))).SetName("setCameraSetting(cameraId, null)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.getCameraSetting(null))).SetName("getCameraSetting(null)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.changeRunMode(null, RunMode.CONTINUOUS))).SetName("changeRunMode(null, mode)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.getRunMode(null))).SetName("getRunMode(null)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.hookCommand(null, "{}"))).SetName("hookCommand(null, param)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.hookCommand(Camera, null))).SetName("hookCommand(cameraId, null)");
            yield return new TestCaseData(new Action<OrvaneIFCli>(f => f.logging(null))).SetName("logging(null)");
        }

        [Test, TestCaseSource("NullTextCalls")]
        public void NullTextIsRefusedWithArgumentNullExceptionBeforeTheRunner(Action<OrvaneIFCli> call)
        {
            var error = Assert.Throws<ArgumentNullException>(() => call(mFacade));
            Assert.That(error.ParamName, Is.EqualTo(NullText));
            Assert.That(error.Message, Is.EqualTo(new ArgumentNullException(NullText).Message));
            Assert.That(RecordingRunner.Calls(Name), Is.Empty);
        }

        [Test]
        public void DeeplyNestedJsonRaisesTheReaderErrorAsSehExceptionBeforeTheRunner()
        {
            string nested = new string('[', 1000) + "1" + new string(']', 1000);
            var error = Assert.Throws<System.Runtime.InteropServices.SEHException>(() => mFacade.hookCommand(Camera, nested));
            Assert.That(error.Message, Is.EqualTo("Exceeded stackLimit in readValue()."));
            Assert.That(error.Data["OrvaneIFCli.NativeType"], Is.EqualTo("Json::RuntimeError"));
            Assert.That(RecordingRunner.Calls(Name), Is.Empty);
            // 1000 nested empty containers still parse.
            mFacade.hookCommand(Camera, new string('[', 1000) + new string(']', 1000));
            Assert.That(RecordingRunner.Calls(Name).Count, Is.EqualTo(1));
        }
    }

    /// <summary>A callback that takes frames and keeps nothing.</summary>
    internal sealed class DiscardingCallback : IOrvaneCallback
    {
        public void OnGrabCompleted(string cameraId, int scanId, int frameSeq, ImageData imageData, string extraData) { }
    }
}
