#!/usr/bin/env python3
"""The stand-in platform (tests/standin/standin.py, same arguments) with generated pages that
compress like real HTML, about 6x under gzip, instead of 145x.

The stand-in pads a big page with copies of one paragraph and one script; here every copy
gets its own characters, digits and short script names (same byte length, so the page keeps
its size; the markers and patterns the program rewrites stay as they are). Only this process
changes: the stand-in's files are used as they are.
"""

import os
import random
import re
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "standin"))

import standin  # noqa: E402
import standin_pages  # noqa: E402

# Tuned so that a 2.5 MB page of half paragraphs, half script compresses 6.5x at level 6.
_CHARACTERS = [chr(c) for c in range(0x4E00, 0x4E00 + 500)]
_LETTERS = "abcdefghijklmnopqrstuvwxyz"
_CHANGED = 0.5

_cache = {}
_lock = threading.Lock()


def _varied(unit, rng):
    def maybe(match, new):
        return new() if rng.random() < _CHANGED else match.group(0)
    text = re.sub(r"[\u4e00-\u9fff]", lambda m: rng.choice(_CHARACTERS), unit)
    text = re.sub(r"\d", lambda m: maybe(m, lambda: rng.choice("0123456789")), text)
    return re.sub(r"\b[a-zA-Z]{1,2}\b",
                  lambda m: maybe(m, lambda: "".join(rng.choice(_LETTERS) for _ in m.group(0))), text)


def html_like_filler(unit, count):
    """`count` copies of `unit`, each varied, the same bytes for the same arguments."""
    key = (unit[:16], count)
    with _lock:
        if key not in _cache:
            rng = random.Random(25)
            _cache[key] = "".join(_varied(unit, rng) for _ in range(count)).encode()
        return _cache[key]


if __name__ == "__main__":
    standin_pages.filler = html_like_filler
    standin.main()
