#!/usr/bin/env python3
# The Python module's frame benchmark: what the bridge adds per frame over a plain Python call, and the
# pixel throughput to a Python handler. Not part of the tests; the speed goals live here.
"""Frame costs of the orvane module over the camera runner.

1. Per-frame cost: a callback that reads one pixel (image.array[0, 0]) on frames of a tiny camera at
   frame rate 0, against the same function called in a plain Python loop with a stand-in image.
   Goal: the bridge (runner, facade, module) adds at most 2 us per frame.
2. Throughput: a handler that only counts frames of a 2448 x 2048 8-bit camera at frame rate 0.
   Goal: at least 1 GB/s of pixels reach Python.
3. Throughput to a handler that reads one pixel of image.array on the same camera, which makes the
   array (the frame's own copy of the pixels), and what that costs per frame over counting only.
4. The frame iterator (cam.frames(..., overflow="block"), copies through a bounded queue) on the same
   camera, against what a script would write instead: a callback putting image.array (the frame's own
   copy) into a queue.Queue of the same size, and a loop taking them. Goal: at least 0.9x the queue's
   frames/s.

Run from the repository root after building (an optimised build gives the representative figures):

    PYTHONPATH=build/release/python /usr/bin/python3 python/bench/bench_frames.py [--quick]
"""
import argparse
import json
import queue
import statistics
import threading
import time

import numpy as np

import orvane

TINY = {"id": "tiny", "width": 8, "height": 8, "channels": 1, "bitDepth": 8, "frameRate": 0}
LARGE = {"id": "large", "width": 2448, "height": 2048, "channels": 1, "bitDepth": 8, "frameRate": 0}


def make_reader():
    """Returns a callback that reads one pixel, and the state it updates."""
    state = {"sum": 0, "last": -1}

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        state["sum"] += image.array[0, 0]
        state["last"] = frame_seq

    return on_frame, state


def make_counter():
    """Returns a callback that only counts frames, and the state it updates."""
    state = {"count": 0, "last": -1}

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        state["count"] += 1
        state["last"] = frame_seq

    return on_frame, state


def signalling(on_frame, frames, done):
    """Wraps `on_frame` to set `done` after the last of `frames` frames; both measurements pay for it."""

    def on_frame_and_signal(camera_id, scan_id, frame_seq, image, extra_data):
        on_frame(camera_id, scan_id, frame_seq, image, extra_data)
        if frame_seq == frames - 1:
            done.set()

    return on_frame_and_signal


def grab(camera, frames, make_callback):
    """Grabs `frames` frames from `camera` through the module; returns the seconds from start to last frame."""
    on_frame, _ = make_callback()
    done = threading.Event()
    callback = signalling(on_frame, frames, done)
    with orvane.OrvaneIFCli(f"bench-{camera['id']}-{time.monotonic_ns()}", callback) as cam:
        if cam.connectOrvane(json.dumps({"cameras": [camera]})) != 0 or cam.prepareGrab(camera["id"]) != 0:
            raise SystemExit("the camera runner refused the benchmark camera")
        start = time.perf_counter()
        if cam.startGrab(camera["id"], 1, frames) != 0:
            raise SystemExit("the camera runner would not start")
        # Event.wait releases the GIL, as a real application's main thread would while frames stream.
        if not done.wait(600):
            raise SystemExit("the frames did not arrive")
        elapsed = time.perf_counter() - start
        cam.stopGrab(camera["id"])
    return elapsed


class StandInImage:
    """What a plain Python call gets in place of the module's ImageData: an object with a numpy array."""

    __slots__ = ("width", "height", "channel", "bit_depth", "address", "array")

    def __init__(self, array):
        self.height, self.width = array.shape
        self.channel, self.bit_depth, self.address = 1, 8, 0
        self.array = array


def plain_loop(frames, make_callback):
    """Calls the same callback body `frames` times in a plain loop; returns the seconds it took."""
    on_frame, _ = make_callback()
    on_frame_and_signal = signalling(on_frame, frames, threading.Event())
    image = StandInImage(np.zeros((8, 8), dtype=np.uint8))
    extra = json.dumps({"camera": "tiny", "scan": 1, "frame": 0, "timestampNs": 0, "exposure": 10000, "gain": 100,
                        "trigger": "continuous"}, separators=(",", ":"))
    start = time.perf_counter()
    for frame_seq in range(frames):
        on_frame_and_signal("tiny", 1, frame_seq, image, extra)
    return time.perf_counter() - start


def iterate_frames(camera, frames):
    """Takes `frames` frames from `camera` through cam.frames(); returns the seconds from start to last frame."""
    with orvane.OrvaneIFCli(f"bench-iter-{time.monotonic_ns()}") as cam:
        if cam.connectOrvane(json.dumps({"cameras": [camera]})) != 0 or cam.prepareGrab(camera["id"]) != 0:
            raise SystemExit("the camera runner refused the benchmark camera")
        start = time.perf_counter()
        taken = 0
        for frame in cam.frames(camera["id"], count=frames, overflow="block", timeout=60):
            taken += 1
        elapsed = time.perf_counter() - start
    if taken != frames:
        raise SystemExit(f"the iterator gave {taken} of {frames} frames")
    return elapsed


def queue_frames(camera, frames):
    """The same with a callback and a queue.Queue of copies, as a script would write it; returns the seconds."""
    copies = queue.Queue(maxsize=4)

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        copies.put(image.array)

    with orvane.OrvaneIFCli(f"bench-queue-{time.monotonic_ns()}", on_frame) as cam:
        if cam.connectOrvane(json.dumps({"cameras": [camera]})) != 0 or cam.prepareGrab(camera["id"]) != 0:
            raise SystemExit("the camera runner refused the benchmark camera")
        start = time.perf_counter()
        if cam.startGrab(camera["id"], 1, frames) != 0:
            raise SystemExit("the camera runner would not start")
        # Each loop holds its latest frame, as a script's loop body does: one more frame alive costs the
        # allocator measurably at this size, so both loops keep the same number.
        for _ in range(frames):
            frame = copies.get(timeout=60)  # noqa: F841
        elapsed = time.perf_counter() - start
        cam.stopGrab(camera["id"])
    return elapsed


def best_of(repeats, measure):
    return min(measure() for _ in range(repeats))


def main():
    parser = argparse.ArgumentParser(description="Frame costs of the orvane module over the camera runner.")
    parser.add_argument("--quick", action="store_true", help="few frames, one round: checks that it runs")
    args = parser.parse_args()
    tiny_frames, large_frames, repeats = (20_000, 20, 1) if args.quick else (200_000, 300, 3)

    bridge = best_of(repeats, lambda: grab(TINY, tiny_frames, make_reader)) / tiny_frames
    plain = best_of(repeats, lambda: plain_loop(tiny_frames, make_reader)) / tiny_frames
    bridge_count = best_of(repeats, lambda: grab(TINY, tiny_frames, make_counter)) / tiny_frames
    plain_count = best_of(repeats, lambda: plain_loop(tiny_frames, make_counter)) / tiny_frames
    added = bridge - plain
    print(f"per frame, callback reading one pixel ({tiny_frames} frames of 8x8, best of {repeats}):")
    print(f"  through the bridge   {bridge * 1e6:7.3f} us")
    print(f"  plain Python call    {plain * 1e6:7.3f} us")
    print(f"  added by the bridge  {added * 1e6:7.3f} us   (goal <= 2 us: {'met' if added <= 2e-6 else 'NOT met'}; "
          f"ratio {bridge / plain:.1f}x)")
    print(f"  counting only, without .array: bridge {bridge_count * 1e6:.3f} us, plain {plain_count * 1e6:.3f} us, "
          f"added {(bridge_count - plain_count) * 1e6:.3f} us")

    elapsed = best_of(repeats, lambda: grab(LARGE, large_frames, make_counter))
    frame_bytes = LARGE["width"] * LARGE["height"]
    rate = large_frames * frame_bytes / elapsed
    print(f"throughput to a counting handler ({large_frames} frames of {LARGE['width']}x{LARGE['height']} 8-bit, "
          f"frame rate 0, best of {repeats}):")
    print(f"  {large_frames / elapsed:8.1f} frames/s   {rate / 1e9:6.2f} GB/s   (goal >= 1 GB/s: "
          f"{'met' if rate >= 1e9 else 'NOT met'}; ratio {rate / 1e9:.2f}x)")

    read_elapsed = best_of(repeats, lambda: grab(LARGE, large_frames, make_reader))
    read_rate = large_frames * frame_bytes / read_elapsed
    print(f"throughput to a handler reading one pixel of image.array (same camera, best of {repeats}):")
    print(f"  {large_frames / read_elapsed:8.1f} frames/s   {read_rate / 1e9:6.2f} GB/s   "
          f"(the array costs {(read_elapsed - elapsed) / large_frames * 1e6:.0f} us per frame over counting)")

    # Alternating rounds and medians: the machine's load moves single rounds by a factor of two.
    rounds = 1 if args.quick else 9
    iterate_times, queue_times = [], []
    for _ in range(rounds):
        iterate_times.append(iterate_frames(LARGE, large_frames))
        queue_times.append(queue_frames(LARGE, large_frames))
    iterated = large_frames / statistics.median(iterate_times)
    queued = large_frames / statistics.median(queue_times)
    print(f"frame iterator, copies through a queue of 4 ({large_frames} frames of {LARGE['width']}x{LARGE['height']}, "
          f"median of {rounds} alternating rounds):")
    print(f"  frames()             {iterated:8.1f} frames/s   {iterated * frame_bytes / 1e9:6.2f} GB/s")
    print(f"  callback + Queue     {queued:8.1f} frames/s   {queued * frame_bytes / 1e9:6.2f} GB/s")
    print(f"  ratio {iterated / queued:.2f}x   (goal >= 0.9x: {'met' if iterated >= 0.9 * queued else 'NOT met'})")


if __name__ == "__main__":
    main()
