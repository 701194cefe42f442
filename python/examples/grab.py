#!/usr/bin/env python3
# The Python example: grab frames from the simulated runner's cam0 into numpy and print each frame's mean
# brightness. The facade, the runner and their configuration are described in their own documents.
"""Grabs 100 frames from cam0 of the simulated runner (default configuration) and prints their brightness.

Run from the build tree (the orvane package sits in build/default/python):

    PYTHONPATH=build/default/python /usr/bin/python3 python/examples/grab.py [--frames N]
"""
import argparse
import queue
import sys

import orvane


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=100, help="how many frames to grab (default 100)")
    args = parser.parse_args()

    frames = queue.Queue()

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        # Runs on the runner's thread. image.array is a read-only view of the runner's buffer, valid
        # only during this call, so the frame that leaves the call is a copy.
        frames.put((frame_seq, image.array.copy()))

    with orvane.OrvaneIFCli("grab-example", on_frame) as cam:
        # An empty configuration is the embedded default: cam0 grey 8-bit, cam1 RGB, 640 x 480 at 30 fps.
        if cam.connectOrvane("") != 0 or cam.startGrab("cam0", 1, args.frames) != 0:
            sys.exit("the simulated runner would not start cam0")
        for _ in range(args.frames):
            frame_seq, pixels = frames.get(timeout=30)
            print(f"frame {frame_seq:3d}: {pixels.shape[1]}x{pixels.shape[0]}, mean brightness {pixels.mean():6.2f}")
        cam.stopGrab("cam0")
        cam.disconnectOrvane()


if __name__ == "__main__":
    main()
