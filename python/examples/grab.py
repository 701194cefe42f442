#!/usr/bin/env python3
# The Python example: grab frames from the camera runner's cam0 into numpy and print each frame's mean
# brightness. The facade, the runner and their configuration are described in their own documents.
"""Grabs 100 frames from cam0 of the camera runner (default configuration) and prints their brightness.

Run from the build tree (the orvane package sits in build/default/python):

    PYTHONPATH=build/default/python /usr/bin/python3 python/examples/grab.py [--frames N]
"""
import argparse
import sys

import orvane


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=100, help="how many frames to grab (default 100)")
    args = parser.parse_args()

    with orvane.OrvaneIFCli("grab-example") as cam:
        # An empty configuration is the embedded default: cam0 grey 8-bit, cam1 RGB, 640 x 480 at 30 fps.
        if cam.connectOrvane("") != 0:
            sys.exit("the camera runner would not connect")
        # frames() starts cam0 for that many frames and stops it when the loop ends, however it ends.
        # Each frame is a copy taken in the callback, so it stays valid; overflow="block" makes the
        # runner wait for this loop rather than drop frames when printing falls behind.
        for frame in cam.frames("cam0", count=args.frames, overflow="block"):
            print(f"frame {frame.frame_seq:3d}: {frame.width}x{frame.height}, "
                  f"mean brightness {frame.array.mean():6.2f}")
        cam.disconnectOrvane()


if __name__ == "__main__":
    main()
