#!/usr/bin/env python3
"""Writes a short silent MPEG-1 Layer III file: frames whose side information and main
data are all zero, which decoders play as silence."""
import argparse

SAMPLE_RATE = 44100
BITRATE = 32000            # the smallest MPEG-1 Layer III bitrate
SAMPLES_PER_FRAME = 1152
# Sync, MPEG-1, Layer III, no CRC | bitrate index 1 (32 kbps), 44.1 kHz, no padding | mono.
HEADER = bytes([0xFF, 0xFB, 0x10, 0xC0])
FRAME_SIZE = 144 * BITRATE // SAMPLE_RATE  # 104 bytes, header included


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--seconds", type=float, default=2.0)
    args = parser.parse_args()
    frames = max(1, round(args.seconds * SAMPLE_RATE / SAMPLES_PER_FRAME))
    frame = HEADER + bytes(FRAME_SIZE - len(HEADER))
    with open(args.output, "wb") as out:
        out.write(frame * frames)


if __name__ == "__main__":
    main()
