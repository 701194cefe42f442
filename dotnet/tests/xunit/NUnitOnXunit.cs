// NUnit's attributes and constraint asserts, as far as the shared test sources use them, over xunit: the
// same sources run under NUnit 2.6 on Mono and under xunit on the .NET SDK's runtime. xunit only finds
// and runs the tests; the asserts are checked here and fail with an AssertionException.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Linq;
using System.Reflection;
using Xunit;
using Xunit.Abstractions;
using Xunit.Sdk;

namespace NUnit.Framework
{
    /// <summary>Marks a class of tests; xunit needs no mark, so this one only documents.</summary>
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class TestFixtureAttribute : Attribute { }

    /// <summary>Marks a test: a fact without parameters, a theory fed by its TestCase or TestCaseSource.</summary>
    [XunitTestCaseDiscoverer("NUnit.Framework.TestDiscoverer", "OrvaneIFCli.TestShim")]
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class TestAttribute : FactAttribute { }

    /// <summary>Finds a [Test] method's cases as xunit's fact or theory discoverer would.</summary>
    public sealed class TestDiscoverer : IXunitTestCaseDiscoverer
    {
        private readonly FactDiscoverer mFact;
        private readonly TheoryDiscoverer mTheory;

        /// <summary>Made by xunit with its diagnostic sink.</summary>
        public TestDiscoverer(IMessageSink diagnostics)
        {
            mFact = new FactDiscoverer(diagnostics);
            mTheory = new TheoryDiscoverer(diagnostics);
        }

        /// <summary>Returns the method's test cases.</summary>
        public IEnumerable<IXunitTestCase> Discover(ITestFrameworkDiscoveryOptions options, ITestMethod method, IAttributeInfo attribute)
        {
            return method.Method.GetParameters().Any() ? mTheory.Discover(options, method, attribute) : mFact.Discover(options, method, attribute);
        }
    }

    /// <summary>One case of a parameterized test, its arguments converted to the parameter types as NUnit does.</summary>
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = true)]
    public sealed class TestCaseAttribute : DataAttribute
    {
        private readonly object[] mArguments;

        /// <summary>Keeps the case's arguments; a lone null is one null argument.</summary>
        public TestCaseAttribute(params object[] arguments)
        {
            mArguments = arguments ?? new object[] { null };
        }

        /// <summary>Returns the one row of arguments.</summary>
        public override IEnumerable<object[]> GetData(MethodInfo method)
        {
            ParameterInfo[] parameters = method.GetParameters();
            var row = new object[mArguments.Length];
            for (int i = 0; i < row.Length; ++i)
                row[i] = i < parameters.Length ? Arguments.Convert(mArguments[i], parameters[i].ParameterType) : mArguments[i];
            return new[] { row };
        }
    }

    /// <summary>The cases a static member of the test's class yields: TestCaseData, argument arrays or single values.</summary>
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = true)]
    public sealed class TestCaseSourceAttribute : DataAttribute
    {
        private readonly string mSourceName;

        /// <summary>Names the static method, property or field of the test's class.</summary>
        public TestCaseSourceAttribute(string sourceName)
        {
            mSourceName = sourceName;
        }

        /// <summary>Returns one row per item of the source.</summary>
        public override IEnumerable<object[]> GetData(MethodInfo method)
        {
            const BindingFlags Static = BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.FlattenHierarchy;
            Type owner = method.DeclaringType;
            object source;
            MethodInfo sourceMethod = owner.GetMethod(mSourceName, Static, null, Type.EmptyTypes, null);
            if (sourceMethod != null) source = sourceMethod.Invoke(null, null);
            else
            {
                PropertyInfo property = owner.GetProperty(mSourceName, Static);
                FieldInfo field = owner.GetField(mSourceName, Static);
                if (property == null && field == null) throw new ArgumentException("no static member " + mSourceName + " in " + owner.FullName);
                source = property != null ? property.GetValue(null) : field.GetValue(null);
            }
            foreach (object item in (IEnumerable)source)
            {
                var data = item as TestCaseData;
                if (data != null) yield return data.Arguments;
                else if (item is object[]) yield return (object[])item;
                else yield return new[] { item };
            }
        }
    }

    /// <summary>One case's arguments, from a TestCaseSource.</summary>
    public sealed class TestCaseData
    {
        /// <summary>Keeps the arguments.</summary>
        public TestCaseData(params object[] arguments)
        {
            Arguments = arguments ?? new object[] { null };
        }

        /// <summary>The arguments in parameter order.</summary>
        public object[] Arguments { get; private set; }

        /// <summary>The name NUnit shows; xunit shows the arguments instead.</summary>
        public string TestName { get; private set; }

        /// <summary>Sets the case's name and returns the case.</summary>
        public TestCaseData SetName(string name)
        {
            TestName = name;
            return this;
        }
    }

    /// <summary>A failed assert.</summary>
    public sealed class AssertionException : Exception
    {
        /// <summary>Makes the failure with its description.</summary>
        public AssertionException(string message) : base(message) { }
    }

    /// <summary>Code expected to throw.</summary>
    public delegate void TestDelegate();

    /// <summary>The asserts the shared tests use.</summary>
    public static class Assert
    {
        /// <summary>Fails unless <paramref name="actual"/> meets <paramref name="constraint"/>.</summary>
        public static void That(object actual, Constraint constraint, string message = null)
        {
            if (!constraint.Matches(actual))
            {
                throw new AssertionException((message != null ? message + "\n" : "") + "  Expected: " + constraint.Description +
                                             "\n  But was:  " + Show(actual));
            }
        }

        /// <summary>Fails with the formatted text.</summary>
        public static void Fail(string format, params object[] arguments)
        {
            throw new AssertionException(string.Format(CultureInfo.InvariantCulture, format, arguments));
        }

        /// <summary>Returns the exception <paramref name="code"/> throws; fails unless it throws exactly a <typeparamref name="T"/>.</summary>
        public static T Throws<T>(TestDelegate code) where T : Exception
        {
            try
            {
                code();
            }
            catch (Exception error)
            {
                if (error.GetType() == typeof(T)) return (T)error;
                throw new AssertionException("  Expected: " + typeof(T).FullName + "\n  But was:  " + error.GetType().FullName + ": " + error.Message);
            }
            throw new AssertionException("  Expected: " + typeof(T).FullName + "\n  But was:  no exception");
        }

        internal static string Show(object value)
        {
            if (value == null) return "null";
            if (value is string) return "\"" + value + "\"";
            var items = value as IEnumerable;
            if (items != null) return "< " + string.Join(", ", items.Cast<object>().Select(Show)) + " >";
            return Convert.ToString(value, CultureInfo.InvariantCulture);
        }
    }

    /// <summary>A condition on a value, with the text a failure shows.</summary>
    public abstract class Constraint
    {
        /// <summary>Tells whether <paramref name="actual"/> meets the condition.</summary>
        public abstract bool Matches(object actual);

        /// <summary>What the condition expects.</summary>
        public abstract string Description { get; }

        /// <summary>Compares collections item by item, which this equality does anyway.</summary>
        public Constraint AsCollection
        {
            get { return this; }
        }
    }

    internal sealed class Condition : Constraint
    {
        private readonly Func<object, bool> mTest;
        private readonly string mDescription;

        internal Condition(Func<object, bool> test, string description)
        {
            mTest = test;
            mDescription = description;
        }

        public override bool Matches(object actual)
        {
            return mTest(actual);
        }

        public override string Description
        {
            get { return mDescription; }
        }
    }

    /// <summary>The constraints by what they expect.</summary>
    public static class Is
    {
        /// <summary>Equal as NUnit compares: numbers by value across types, collections item by item.</summary>
        public static Constraint EqualTo(object expected)
        {
            return new Condition(actual => Arguments.AreEqual(expected, actual), Assert.Show(expected));
        }

        /// <summary>True.</summary>
        public static Constraint True
        {
            get { return new Condition(actual => actual is bool && (bool)actual, "True"); }
        }

        /// <summary>False.</summary>
        public static Constraint False
        {
            get { return new Condition(actual => actual is bool && !(bool)actual, "False"); }
        }

        /// <summary>Null.</summary>
        public static Constraint Null
        {
            get { return new Condition(actual => actual == null, "null"); }
        }

        /// <summary>An empty text or collection.</summary>
        public static Constraint Empty
        {
            get
            {
                return new Condition(actual => actual is string ? ((string)actual).Length == 0
                                               : actual is IEnumerable && !((IEnumerable)actual).Cast<object>().Any(), "<empty>");
            }
        }

        /// <summary>Greater than <paramref name="bound"/>, numbers compared by value.</summary>
        public static Constraint GreaterThan(object bound)
        {
            return new Condition(actual => actual != null && Convert.ToDecimal(actual, CultureInfo.InvariantCulture) >
                                           Convert.ToDecimal(bound, CultureInfo.InvariantCulture), "greater than " + Assert.Show(bound));
        }

        /// <summary>An instance of <typeparamref name="T"/> or of a type derived from it.</summary>
        public static Constraint InstanceOf<T>()
        {
            return new Condition(actual => actual is T, "instance of " + typeof(T).FullName);
        }

        /// <summary>A text that starts with <paramref name="prefix"/>.</summary>
        public static Constraint StringStarting(string prefix)
        {
            return new Condition(actual => actual is string && ((string)actual).StartsWith(prefix, StringComparison.Ordinal),
                                 "String starting with \"" + prefix + "\"");
        }

        /// <summary>The negations.</summary>
        public static class Not
        {
            /// <summary>Not equal.</summary>
            public static Constraint EqualTo(object expected)
            {
                return new Condition(actual => !Arguments.AreEqual(expected, actual), "not " + Assert.Show(expected));
            }

            /// <summary>Not null.</summary>
            public static Constraint Null
            {
                get { return new Condition(actual => actual != null, "not null"); }
            }

            /// <summary>Not empty.</summary>
            public static Constraint Empty
            {
                get { return new Condition(actual => !Is.Empty.Matches(actual), "not <empty>"); }
            }
        }
    }

    /// <summary>The constraints on what a text or collection contains.</summary>
    public static class Contains
    {
        /// <summary>A text that contains <paramref name="part"/>.</summary>
        public static Constraint Substring(string part)
        {
            return new Condition(actual => actual is string && ((string)actual).Contains(part), "String containing \"" + part + "\"");
        }
    }

    /// <summary>NUnit's equality and argument conversion.</summary>
    internal static class Arguments
    {
        internal static bool AreEqual(object expected, object actual)
        {
            if (expected == null || actual == null) return expected == null && actual == null;
            if (IsNumber(expected) && IsNumber(actual))
                return System.Convert.ToDecimal(expected, CultureInfo.InvariantCulture) == System.Convert.ToDecimal(actual, CultureInfo.InvariantCulture);
            if (!(expected is string) && !(actual is string) && expected is IEnumerable && actual is IEnumerable)
            {
                object[] left = ((IEnumerable)expected).Cast<object>().ToArray();
                object[] right = ((IEnumerable)actual).Cast<object>().ToArray();
                return left.Length == right.Length && left.Zip(right, AreEqual).All(same => same);
            }
            return expected.Equals(actual);
        }

        internal static object Convert(object value, Type type)
        {
            if (value == null || type.IsInstanceOfType(value)) return value;
            if (type.IsEnum) return Enum.ToObject(type, value);
            if (IsNumber(value) && type.IsPrimitive) return System.Convert.ChangeType(value, type, CultureInfo.InvariantCulture);
            return value;
        }

        private static bool IsNumber(object value)
        {
            return value is sbyte || value is byte || value is short || value is ushort || value is int || value is uint ||
                   value is long || value is ulong || value is float || value is double || value is decimal;
        }
    }
}
