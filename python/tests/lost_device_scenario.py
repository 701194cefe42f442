# A frame iterator over the fake GigE Vision camera, killed after five frames, or losing every stream
# packet ("silent"): run by test_genicam.py as a program of its own (in a network namespace of its own
# where there is one). Prints one JSON line with what the iterator raised and when; exits 77 for a build
# without GenICam cameras.
import fcntl
import json
import os
import socket
import struct
import subprocess
import sys
import threading
import time

CONTROL_PORT = 3956
BAD_PARAMETER = -3


def loopback_up():
    """Sets the loopback up: a fresh network namespace has it down."""
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as control:
        request = struct.pack("16sh22x", b"lo", 0)
        flags = struct.unpack("16sh22x", fcntl.ioctl(control, siocgifflags, request))[1]
        if not flags & iff_up:
            fcntl.ioctl(control, siocsifflags, struct.pack("16sh22x", b"lo", flags | iff_up))


def control_port_taken():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.bind(("127.0.0.1", CONTROL_PORT))
            return False
        except OSError:
            return True


def main():
    timeout = json.loads(sys.argv[1])
    silent = len(sys.argv) > 2 and sys.argv[2] == "silent"
    try:
        loopback_up()
    except OSError:
        pass  # the machine's own network: its loopback is up
    if control_port_taken():
        sys.exit("the GigE Vision control port on 127.0.0.1 is already taken")
    import orvane

    device = subprocess.Popen(["arv-fake-gv-camera-0.8", "-i", "127.0.0.1", "-r", "1000" if silent else "0"],
                              stdout=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 5
        while not control_port_taken():
            if time.monotonic() > deadline:
                sys.exit("the fake GigE Vision camera did not bind its control port")
            time.sleep(0.02)
        config = {"cameras": [{"kind": "genicam", "id": "gige", "address": "127.0.0.1"}]}
        with orvane.OrvaneIFCli("genicam-lost") as cam:
            result = cam.connectOrvane(json.dumps(config))
            if result == BAD_PARAMETER:
                sys.exit(77)
            assert result == 0, result
            assert cam.prepareGrab("gige", json.dumps({"Width": 64, "Height": 32, "frameRate": 100})) == 0
            yielded = 0
            # A silent camera fails from the start: its time is counted from there.
            killed_at = time.monotonic() if silent else None
            outcome = {}

            def iterate():
                nonlocal yielded, killed_at
                try:
                    for _ in cam.frames("gige", count=1000, timeout=timeout):
                        yielded += 1
                        if yielded == 5:
                            device.kill()
                            killed_at = time.monotonic()
                    outcome["error"] = None
                except Exception as error:  # what the iterator raised is the scenario's result
                    outcome.update(error=type(error).__name__, message=str(error),
                                   camera_id=getattr(error, "camera_id", None), frames=getattr(error, "frames", None))
                outcome["seconds"] = time.monotonic() - killed_at if killed_at is not None else None

            worker = threading.Thread(target=iterate, daemon=True)
            worker.start()
            worker.join(30)
            if worker.is_alive():
                cam.stopGrab("gige")
                worker.join(10)
                sys.exit("the iteration went on 30 s after the device was killed")
            outcome["yielded"] = yielded
            outcome["grabbing_after"] = cam.settings_dict("gige")["grabbing"]
        print(json.dumps(outcome))
    finally:
        if device.poll() is None:
            device.kill()
        device.wait()


if __name__ == "__main__":
    main()
