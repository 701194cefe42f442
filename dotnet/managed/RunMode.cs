// The managed run mode, numbered like the runner library's.
namespace OrvaneIFCli
{
    /// <summary>How a camera acquires. Values outside the three members pass through the bridge unchanged.</summary>
    public enum RunMode : int
    {
        /// <summary>Free-running acquisition.</summary>
        CONTINUOUS = 0,
        /// <summary>One frame per software trigger.</summary>
        SW_TRIGGER = 1,
        /// <summary>One frame per pulse of the trigger line.</summary>
        HW_TRIGGER = 2,
    }
}
