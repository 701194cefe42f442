#!/usr/bin/env python3
# Writes the hand-picked seed corpora of the fuzz targets into fuzz/corpus/<target>/. The files are kept
# in the repository; run this again only to change the seeds on purpose (it rewrites what it owns and
# leaves other files, such as regression seeds, alone).
import json
import pathlib
import struct
import zlib

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"

# The text target's first byte picks the code page, in the order of its table.
UTF8, ASCII, CP1252, CP932, CP1250 = range(5)
CHARSET_NAMES = {UTF8: "utf8", ASCII: "ascii", CP1252: "cp1252", CP932: "cp932", CP1250: "cp1250"}


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    (folder / name).write_bytes(data)


def units(*values):
    """UTF-16 code units, little-endian, as the text target reads them."""
    return b"".join(struct.pack("<H", v) for v in values)


def text_seeds():
    write("text_conversion", "empty", b"")
    all_bytes = bytes(range(256))
    for charset, label in CHARSET_NAMES.items():
        lead = bytes([charset])
        write("text_conversion", f"{label}-empty-text", lead)
        write("text_conversion", f"{label}-ascii", lead + b"cam-01 exposure=100")
        write("text_conversion", f"{label}-zero-in-the-middle", lead + b"ab\0cd\0")
        write("text_conversion", f"{label}-all-bytes", lead + all_bytes)
        # The same bytes read as units cover every high byte of a unit too.
        write("text_conversion", f"{label}-units-high-surrogate-alone", lead + units(0x61, 0xD800, 0x62))
        write("text_conversion", f"{label}-units-low-surrogate-alone", lead + units(0x61, 0xDC00, 0x62))
        write("text_conversion", f"{label}-units-high-surrogate-at-end", lead + units(0x61, 0xDBFF))
        write("text_conversion", f"{label}-units-pair-reversed", lead + units(0xDC00, 0xD800))
        write("text_conversion", f"{label}-units-pair", lead + units(0xD83D, 0xDE00, 0x41))
        write("text_conversion", f"{label}-units-specials", lead + units(0xFFFD, 0xFFFF, 0xFEFF, 0xFFFE, 0x0000))
        write("text_conversion", f"{label}-units-odd-byte", lead + units(0x00E9, 0x20AC) + b"\x41")
        write("text_conversion", f"{label}-units-mixed",
              lead + units(0x4B, 0x00E4, 0x65E5, 0x672C, 0x00A5, 0x0100, 0x2212, 0x30FB, 0xF8F0, 0x0080))

    utf8 = bytes([UTF8])
    write("text_conversion", "utf8-valid-mixed", utf8 + "Kämera 日本 😀 €".encode("utf-8"))
    write("text_conversion", "utf8-overlong-2", utf8 + b"a\xC0\x80b\xC1\xBFc")
    write("text_conversion", "utf8-overlong-3", utf8 + b"a\xE0\x80\x80b\xE0\x9F\xBFc")
    write("text_conversion", "utf8-overlong-4", utf8 + b"a\xF0\x80\x80\x80b\xF0\x8F\xBF\xBFc")
    write("text_conversion", "utf8-surrogates", utf8 + b"a\xED\xA0\x80b\xED\xBF\xBFc\xED\xA0\x80\xED\xB0\x80")
    write("text_conversion", "utf8-above-max", utf8 + b"a\xF4\x90\x80\x80b\xF5\x80\x80\x80c\xF8\x88\x80\x80\x80")
    write("text_conversion", "utf8-cut-off-2", utf8 + b"ab\xC3")
    write("text_conversion", "utf8-cut-off-3", utf8 + b"ab\xE6\x97")
    write("text_conversion", "utf8-cut-off-4", utf8 + b"ab\xF0\x9F\x98")
    write("text_conversion", "utf8-cut-off-inside", utf8 + b"a\xE6\x97b\xF0\x9Fc\xC3d")
    write("text_conversion", "utf8-lone-continuation", utf8 + b"a\x80b\xBF\xBFc")
    write("text_conversion", "utf8-fe-ff", utf8 + b"\xFE\xFF\xFF\xFE")
    write("text_conversion", "utf8-bom", utf8 + b"\xEF\xBB\xBFx")
    write("text_conversion", "utf8-units-fffd-and-max", utf8 + units(0xFFFD, 0xDBFF, 0xDFFF, 0xE000))

    write("text_conversion", "ascii-high-bytes", bytes([ASCII]) + b"x\x80\xE9\xFFy")

    cp1252 = bytes([CP1252])
    write("text_conversion", "cp1252-undefined-bytes", cp1252 + b"\x81\x8D\x8F\x90\x9D")
    write("text_conversion", "cp1252-euro-and-quotes", cp1252 + b"\x80\x82\x84\x93\x94\xE9")
    write("text_conversion", "cp1252-units-c1-controls", cp1252 + units(0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x80, 0x9F))
    write("text_conversion", "cp1252-units-no-counterpart", cp1252 + units(0x0100, 0x0141, 0x2212, 0x03A9))

    cp1250 = bytes([CP1250])
    write("text_conversion", "cp1250-undefined-bytes", cp1250 + b"\x81\x83\x88\x90\x98")
    write("text_conversion", "cp1250-units-c1-and-latin2", cp1250 + units(0x81, 0x83, 0x88, 0x90, 0x98, 0x0141, 0x0104))

    cp932 = bytes([CP932])
    write("text_conversion", "cp932-valid", cp932 + b"\x93\xFA\x96\x7B abc \xB1\xB2")
    write("text_conversion", "cp932-lead-byte-cut-off", cp932 + b"ab\x93")
    write("text_conversion", "cp932-lead-byte-alone-middle", cp932 + b"a\x81 b")
    write("text_conversion", "cp932-invalid-trail", cp932 + b"\x81\x20\x81\x7F\x9F\xFD\xE0\x3F")
    write("text_conversion", "cp932-extras", cp932 + b"\x80\xA0\xFD\xFE\xFF")
    write("text_conversion", "cp932-halfwidth-katakana", cp932 + bytes(range(0xA1, 0xE0)))
    write("text_conversion", "cp932-duplicates", cp932 + b"\x87\x90\x81\xE0\xED\x40\xFA\x5C\xEE\xEF\xFA\x40")
    write("text_conversion", "cp932-user-defined", cp932 + b"\xF0\x40\xF9\xFC\x85\x40\xEB\x9F")
    write("text_conversion", "cp932-units-extras", cp932 + units(0x0080, 0xF8F0, 0xF8F1, 0xF8F2, 0xF8F3, 0x30FB))
    write("text_conversion", "cp932-units-no-counterpart", cp932 + units(0x00A5, 0x203E, 0x00E9, 0x2225, 0xFF5E))


def json_seeds():
    seeds = {
        "empty": b"",
        "blanks": b" \t\r\n ",
        "object": b'{"poolSize": 4, "name": "cam0", "list": [1, 2.5, true, null], "nested": {"a": {}}}',
        "scalar-root": b"42",
        "string-root": b'"cam\\t0"',
        "comments": b'// leading\n{ /* before a */ "a": 1, // after a\n "b": [1, /* in */ 2] } // trailing',
        "comment-cr-only": b'{"a": 1, // one\r"b": 2 /* two\r lines */}\r',
        "comment-unterminated": b'{"a": 1 /* open',
        "comment-at-end-no-newline": b'[1, 2] // end',
        # The reader takes a C comment cut off at the end when its last byte is '/'; the writer cannot
        # write such a comment back readably (found by the fuzzer).
        "comment-cut-off-at-end": b"/*/",
        "comment-cut-off-after-value": b'{"a": [1, 2]} /* no end /',
        # A same-line "//" comment ending in a blank makes the styled writer put the next line after it.
        "comment-same-line-trailing-blank-array": b"[null // c \n]",
        "comment-same-line-trailing-blank-object": b'{"a": 1, // c \n"b": 2}',
        "trailing-garbage": b'{"a": 1} xyz',
        "trailing-brace": b'{"a": 1}}',
        "trailing-second-document": b'{"a": 1}{"b": 2}',
        "syntax-error-midway": b'{"a": [1, 2, {"b": tru}], "c": 3}',
        "unterminated-string": b'{"a": "abc',
        "unterminated-array": b'[1, 2, [3',
        "raw-zero-byte": b'{"a": "x\0y", "b":\x001}',
        "zero-byte-at-start": b'\0{"a": 1}',
        "escaped-zero": b'["a\\u0000b", {"k\\u0000ey": "\\u0000"}]',
        "zero-in-keys-collide": b'{"a": 1, "a\\u0000b": 2, "a\\u0000c": 3}',
        "lone-surrogate-escapes": b'["\\ud800", "\\udc00", "\\ud800\\u0041", "\\ud83d\\ude00", "\\uDBFF\\uDFFF"]',
        "bad-escapes": b'["\\x41", "\\u12", "\\uZZZZ", "\\"]',
        "invalid-utf8-in-string": b'{"a": "\xC0\x80\xED\xA0\x80\xFF\xE6\x97"}',
        "bom": b'\xEF\xBB\xBF{"a": 1}',
        "huge-numbers": b"[1e400, -1e400, 1e-400, 5e-324, 1.7976931348623157e308, "
                        b"123456789012345678901234567890, 18446744073709551615, 18446744073709551616, "
                        b"-9223372036854775808, -9223372036854775809, 0.1, -0.0, -0, 1E+2, 1e-7]",
        "long-number": b"[" + b"9" * 400 + b"." + b"9" * 400 + b"e-999]",
        "bad-numbers": b"[01, 1., .5, -, +1, 1e, 0x10, NaN, Infinity]",
        "duplicate-keys": b'{"b": 1, "a": 2, "b": 3, "A": 4, "\xC3\xA9": 5}',
        "literals": b"[true, false, null, tru, nul, fals]",
        "single-quotes": b"{'a': 'b'}",
        "trailing-comma": b'{"a": [1, 2,], "b": 3,}',
        "deep-999": b"[" * 999 + b"]" * 999,
        "deep-1000": b"[" * 1000 + b"]" * 1000,
        "deep-1001": b"[" * 1001 + b"]" * 1001,
        "deep-1000-with-value": b"[" * 1000 + b"1" + b"]" * 1000,
        "deep-objects-1000": b'{"a":' * 1000 + b"1" + b"}" * 1000,
        "deep-unclosed-1000": b"[" * 1000,
        "long-array-one-line": b"[" + b",".join(b"%d" % i for i in range(60)) + b"]",
    }
    for name, data in seeds.items():
        write("json_conversion", name, data)


DEFAULT_CONFIG = """{
  "cameras": [
    {"id": "cam0", "width": 640, "height": 480, "channels": 1, "bitDepth": 8,  "frameRate": 30, "pattern": "ramp"},
    {"id": "cam1", "width": 640, "height": 480, "channels": 3, "bitDepth": 8,  "frameRate": 30, "pattern": "moving"}
  ]
}
"""


def config_seeds():
    def camera(**keys):
        fields = {"id": "cam0"}
        fields.update(keys)
        return json.dumps({"cameras": [fields]})

    seeds = {
        "default": DEFAULT_CONFIG,
        "empty": "",
        "blanks": " \t\r\n",
        "every-key": '{"cameras": [{"id": "c", "width": 8, "height": 4, "channels": 3, "bitDepth": 16, '
                     '"sensorBits": 12, "frameRate": 0, "pattern": "moving", "triggerRate": 5, "poolSize": 2}]}',
        "two-small-cameras": '{"cameras": [{"id": "a", "width": 1, "height": 1}, {"id": "b", "width": 3, '
                             '"height": 2, "channels": 3}]}',
        "comments": '// cameras\n{"cameras": [ /* one */ {"id": "cam0", "width": 16, "height": 16}]}',
        "not-json": "cameras: cam0",
        "trailing-garbage": '{"cameras": [{"id": "cam0"}]} x',
        "root-array": '[{"id": "cam0"}]',
        "no-cameras": "{}",
        "cameras-empty": '{"cameras": []}',
        "cameras-not-array": '{"cameras": {"id": "cam0"}}',
        "camera-not-object": '{"cameras": ["cam0"]}',
        "cameras-65": '{"cameras": [' + ", ".join('{"id": "c%d", "width": 1, "height": 1}' % i
                                                  for i in range(65)) + "]}",
        "id-missing": '{"cameras": [{"width": 8}]}',
        "id-empty": camera(id=""),
        "id-number": camera(id=7),
        "id-duplicate": '{"cameras": [{"id": "cam0"}, {"id": "cam0"}]}',
        "id-with-zero": '{"cameras": [{"id": "ca\\u0000m"}]}',
        "width-zero": camera(width=0),
        "width-too-big": camera(width=16385),
        "width-negative": camera(width=-1),
        "width-fraction": camera(width=1.5),
        "width-string": camera(width="8"),
        "width-huge": '{"cameras": [{"id": "cam0", "width": 1e400}]}',
        "height-too-big": camera(height=99999999999),
        "channels-two": camera(channels=2),
        "bit-depth-twelve": camera(bitDepth=12),
        "sensor-bits-above-depth": camera(bitDepth=8, sensorBits=9),
        "sensor-bits-zero": camera(sensorBits=0),
        "frame-rate-negative": camera(frameRate=-1),
        "frame-rate-bool": camera(frameRate=True),
        "pattern-unknown": camera(pattern="stripes"),
        "trigger-rate-negative": camera(triggerRate=-0.5),
        "pool-size-zero": camera(poolSize=0),
        "pool-size-65": camera(poolSize=65),
        "unknown-camera-key": camera(colour="red"),
        "unknown-top-key": '{"cameras": [{"id": "cam0"}], "speed": 1}',
        "log-file-not-string": '{"cameras": [{"id": "cam0"}], "logFile": 3}',
        # The target points every log file at a temporary file of its own; this path is never opened.
        "log-file": '{"cameras": [{"id": "cam0"}], "logFile": "/nonexistent-folder/orvane-camera-runner.log"}',
        "log-file-escaped-key": '{"cameras": [{"id": "cam0"}], "log\\u0046ile": "orvane-camera-runner.log"}',
        "deep-nesting": '{"cameras": [{"id": "cam0", "pattern": ' + "[" * 1000 + "]" * 1000 + "}]}",
    }
    for name, data in seeds.items():
        write("runner_config", name, data)


def adam7(rows):
    """Reorders the rows of an 8-bit grey image into Adam7 passes, each pass row with its filter byte."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    out = b""
    for x0, y0, dx, dy in passes:
        for y in range(y0, len(rows), dy):
            line = bytes(rows[y][x] for x in range(x0, len(rows[y]), dx))
            if line:
                out += b"\0" + line
    return out


def png(width, height, bit_depth, colour_type, rows, palette=None, interlace=0, chunks=None, idat=None):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, interlace)
    raw = adam7(rows) if interlace else b"".join(b"\0" + row for row in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    if palette is not None:
        out += chunk(b"PLTE", palette)
    for extra in chunks or []:
        out += chunk(*extra)
    out += chunk(b"IDAT", idat if idat is not None else zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    return out


def image_seeds():
    grey8 = png(2, 2, 8, 0, [b"\x00\x40", b"\x80\xFF"])
    rgb8 = png(2, 1, 8, 2, [b"\xFF\x00\x00\x00\xFF\x00"])
    seeds = {
        "png-grey-1x1": png(1, 1, 8, 0, [b"\x7F"]),
        "png-grey-2x2": grey8,
        "png-grey-16": png(2, 1, 16, 0, [b"\x12\x34\xFF\xFF"]),
        "png-grey-1bit": png(8, 1, 1, 0, [b"\xA5"]),
        "png-rgb-8": rgb8,
        "png-rgb-16": png(1, 1, 16, 2, [b"\x00\x01\x00\x02\x00\x03"]),
        "png-palette": png(2, 1, 8, 3, [b"\x00\x01"], palette=b"\xFF\x00\x00\x00\x00\xFF"),
        "png-palette-4bit-trns": png(2, 1, 4, 3, [b"\x01"], palette=b"\x00\x00\x00\xFF\xFF\xFF",
                                     chunks=[(b"tRNS", b"\x00\x80")]),
        "png-grey-alpha": png(1, 1, 8, 4, [b"\x40\x80"]),
        "png-rgba": png(1, 1, 8, 6, [b"\x01\x02\x03\x04"]),
        "png-rgba-16": png(1, 1, 16, 6, [b"\x00\x01\x00\x02\x00\x03\x00\x04"]),
        "png-interlaced": png(3, 3, 8, 0, [b"\x01\x02\x03", b"\x04\x05\x06", b"\x07\x08\x09"], interlace=1),
        "png-truncated": grey8[: len(grey8) - 20],
        "png-signature-only": b"\x89PNG\r\n\x1a\n",
        "png-bad-crc": grey8[:29] + b"\x00\x00\x00\x00" + grey8[33:],
        "png-bad-zlib": png(2, 2, 8, 0, [], idat=b"\x78\x9c\xFF\xFF\xFF\xFF\xFF\xFF"),
        "png-zero-width": png(0, 1, 8, 0, [b""]),
        "png-bad-colour-type": png(1, 1, 8, 5, [b"\x00"]),
        "png-bad-bit-depth": png(1, 1, 3, 0, [b"\x00"]),
        "png-huge-dimensions": png(100000, 100000, 16, 2, [b""]),
        "png-too-few-rows": png(2, 3, 8, 0, [b"\x01\x02"]),
        # A text chunk that declares about a gigabyte in a file of 57 bytes: refused without that allocation.
        "png-huge-text-chunk": grey8[:33] + struct.pack(">I", 1_050_000_000) + b"tEXtabcdefghijkl",
        # A damaged checksum on a chunk before the header: refused, not warned about and skipped.
        "png-damaged-chunk-before-header": grey8[:8] + struct.pack(">I", 5) + b"teXthello\0\0\0\0" + grey8[8:],
        "pgm-2x2": b"P5 2 2 255\n\x00\x40\x80\xFF",
        "pgm-16bit": b"P5\n2 1\n65535\n\x12\x34\xFF\xFF",
        "pgm-maxval-1023": b"P5\n1 1\n1023\n\x03\xFF",
        "pgm-comments": b"P5\n# a comment\n2 # more\n1\n255\n\x01\x02",
        "pgm-truncated": b"P5 4 4 255\n\x00\x01",
        "pgm-maxval-zero": b"P5 1 1 0\n\x00",
        "pgm-maxval-65536": b"P5 1 1 65536\n\x00\x00",
        "pgm-width-zero": b"P5 0 1 255\n",
        "pgm-negative": b"P5 -1 1 255\n\x00",
        "pgm-not-numbers": b"P5 a b 255\n\x00",
        "pgm-huge-dimensions": b"P5 99999999 99999999 255\n\x00",
        "pgm-largest-header-only": b"P5 16384 16384 255\n\x00",
        "pgm-overflowing-number": b"P5 99999999999999999999999 1 255\n\x00",
        "pgm-no-whitespace-after-maxval": b"P5 1 1 255\x00",
        "pgm-ascii-p2": b"P2 2 1 255\n0 255\n",
        "ppm-1x1": b"P6 1 1 255\n\xFF\x80\x00",
        "ppm-16bit": b"P6 1 1 65535\n\x00\x01\x00\x02\x00\x03",
        "ppm-truncated": b"P6 2 2 255\n\xFF\x80\x00",
        "empty": b"",
        "not-an-image": b"GIF89a\x01\x00\x01\x00",
    }
    for name, data in seeds.items():
        write("virtual_image", name, data)


if __name__ == "__main__":
    text_seeds()
    json_seeds()
    config_seeds()
    image_seeds()
