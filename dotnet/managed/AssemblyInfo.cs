// The assembly's identity: version 0.0.0.0, culture-neutral, without a strong name.
using System.Reflection;

[assembly: AssemblyTitle("OrvaneIFCli")]
[assembly: AssemblyDescription("Camera acquisition through a native runner library")]
[assembly: AssemblyVersion("0.0.0.0")]
[assembly: AssemblyCulture("")]
