// The assembly's public surface as .NET programs see it: four types, the facade's twenty operations with
// their managed types, the disposal pattern without a finalizer of the facade's own, the image record.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using NUnit.Framework;

namespace OrvaneIFCli.Tests
{
    [TestFixture]
    public class SurfaceTests
    {
        private static readonly Assembly Facade = typeof(OrvaneIFCli).Assembly;

        private static string Signature(MethodInfo method)
        {
            return method.ReturnType.Name + " " + method.Name + "(" +
                   string.Join(", ", method.GetParameters().Select(p => p.ParameterType.Name + " " + p.Name)) + ")";
        }

        [Test]
        public void AssemblyIsVersionZeroCultureNeutralWithoutStrongNameAndShowsFourTypes()
        {
            AssemblyName name = Facade.GetName();
            Assert.That(name.Name, Is.EqualTo("OrvaneIFCli"));
            Assert.That(name.Version, Is.EqualTo(new Version(0, 0, 0, 0)));
            Assert.That(name.CultureInfo.Name, Is.EqualTo(""));
            Assert.That(name.GetPublicKeyToken(), Is.Empty);
            Assert.That(Facade.GetExportedTypes().Select(t => t.FullName).OrderBy(n => n, StringComparer.Ordinal),
                        Is.EqualTo(new[] { "OrvaneIFCli.IOrvaneCallback", "OrvaneIFCli.ImageData", "OrvaneIFCli.OrvaneIFCli", "OrvaneIFCli.RunMode" }));
        }

        [Test]
        public void FacadeDeclaresTheTwentyOperationsAndDisposeWithTheirManagedTypes()
        {
            IEnumerable<string> declared = typeof(OrvaneIFCli)
                .GetMethods(BindingFlags.Public | BindingFlags.Instance | BindingFlags.DeclaredOnly)
                .Select(Signature).OrderBy(s => s, StringComparer.Ordinal);
            Assert.That(declared, Is.EqualTo(new[]
            {
                "Int32 changeRunMode(String cameraId, RunMode mode)",
                "Int32 connectOrvane(String config)",
                "Int32 disconnectOrvane()",
                "Int32 getExposure(String cameraId)",
                "Int32 getGain(String cameraId)",
                "Int32 hookCommand(String cameraId, String param)",
                "Int32 prepareGrab(String cameraId, String param)",
                "Int32 setCameraSetting(String cameraId, String param)",
                "Int32 setExposure(String cameraId, Int32 value)",
                "Int32 setGain(String cameraId, Int32 value)",
                "Int32 startGrab(String cameraId, UInt32 scanId, UInt32 frameCount, String inspectParam)",
                "Int32 stopGrab(String cameraId)",
                "Int32 swtrigger(String cameraId)",
                "Int32 swtrigger(String cameraId, String imagePath)",
                "List`1 getCameraList()",
                "RunMode getRunMode(String cameraId)",
                "String getAdapterVersion()",
                "String getCameraSetting(String cameraId)",
                "String getInterfaceVersion()",
                "Void Dispose()",
                "Void logging(String message)",
            }).AsCollection);
            Assert.That(typeof(OrvaneIFCli).GetMethod("getCameraList").ReturnType, Is.EqualTo(typeof(List<string>)));
            Assert.That(typeof(IDisposable).IsAssignableFrom(typeof(OrvaneIFCli)), Is.True);
            Assert.That(typeof(OrvaneIFCli).GetConstructors().Select(c => string.Join(", ", c.GetParameters().Select(p => p.ParameterType.Name + " " + p.Name))),
                        Is.EqualTo(new[] { "String name, IOrvaneCallback callback" }));
        }

        [Test]
        public void DisposalFollowsTheFrameworkPatternWithoutAFinalizerOfItsOwn()
        {
            MethodInfo disposeBool = typeof(OrvaneIFCli).GetMethod("Dispose", BindingFlags.NonPublic | BindingFlags.Instance, null, new[] { typeof(bool) }, null);
            Assert.That(disposeBool, Is.Not.Null);
            Assert.That(disposeBool.IsFamily && disposeBool.IsVirtual, Is.True, "protected virtual Dispose(bool)");
            Assert.That(typeof(OrvaneIFCli).GetMethod("Finalize", BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.DeclaredOnly), Is.Null);
        }

        /// <summary>A facade subclass, as an application may derive one.</summary>
        private sealed class DerivedFacade : OrvaneIFCli
        {
            internal DerivedFacade(string name) : base(name, new CountingCallback()) { }

            internal void DisposeUnmanagedOnly()
            {
                Dispose(false);
            }
        }

        [Test]
        public void DisposeFalseReleasesNothingNative()
        {
            using (var facade = new DerivedFacade("dispose-false"))
            {
                facade.DisposeUnmanagedOnly();
                Assert.That(facade.getInterfaceVersion(), Is.EqualTo("orvane-camera-runner 1.0"));
            }
        }

        [Test]
        public void ImageDataHasFivePublicFieldsSetByItsOnlyConstructorInOrder()
        {
            Assert.That(typeof(ImageData).GetFields().Select(f => f.FieldType.Name + " " + f.Name),
                        Is.EqualTo(new[] { "Int32 width", "Int32 height", "Int32 channel", "Int32 bitDepth", "IntPtr image" }));
            Assert.That(typeof(ImageData).GetConstructors().Length, Is.EqualTo(1));
            var image = new ImageData(1, 2, 3, 4, new IntPtr(5));
            Assert.That(new object[] { image.width, image.height, image.channel, image.bitDepth, image.image },
                        Is.EqualTo(new object[] { 1, 2, 3, 4, new IntPtr(5) }));
            Assert.That(typeof(IOrvaneCallback).GetMethods().Select(Signature),
                        Is.EqualTo(new[] { "Void OnGrabCompleted(String cameraId, Int32 scanId, Int32 frameSeq, ImageData imageData, String extraData)" }));
            Assert.That(Enum.GetNames(typeof(RunMode)), Is.EqualTo(new[] { "CONTINUOUS", "SW_TRIGGER", "HW_TRIGGER" }));
            Assert.That(Enum.GetValues(typeof(RunMode)).Cast<RunMode>().Select(mode => (int)mode), Is.EqualTo(new[] { 0, 1, 2 }));
            Assert.That(Enum.GetUnderlyingType(typeof(RunMode)), Is.EqualTo(typeof(int)));
        }
    }
}
