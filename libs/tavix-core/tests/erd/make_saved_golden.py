#!/usr/bin/env python3
"""Writes saved_golden.json: the stored diagram file of the state that
saved_test.cpp builds, in the file's pretty form with shortest f32 numbers."""

import json
import os
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def number(x):
    x = f32(x)
    for digits in range(1, 10):
        text = "%.*e" % (digits - 1, x)
        try:
            if f32(float(text)) == x:
                break
        except OverflowError:  # rounds past the largest float
            pass
    mantissa, exp = text.split("e")
    exp = int(exp)
    sign = "-" if mantissa.startswith("-") else ""
    mantissa = mantissa.lstrip("-").replace(".", "").rstrip("0") or "0"
    if 1e-5 <= abs(x) < 1e16 or x == 0:
        if exp >= 0:
            whole = (mantissa + "0" * max(0, exp + 1 - len(mantissa)))[: exp + 1]
            frac = mantissa[exp + 1:] or "0"
        else:
            whole, frac = "0", "0" * (-exp - 1) + mantissa
        return sign + whole + "." + frac
    return sign + mantissa[0] + ("." + mantissa[1:] if len(mantissa) > 1 else "") + "e" + str(exp)


def pretty(v, level=0):
    pad, inner = "  " * level, "  " * (level + 1)
    if isinstance(v, dict):
        if not v:
            return "{}"
        items = [inner + json.dumps(k, ensure_ascii=False) + ": " + pretty(x, level + 1) for k, x in v.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(v, list):
        if not v:
            return "[]"
        return "[\n" + ",\n".join(inner + pretty(x, level + 1) for x in v) + "\n" + pad + "]"
    if isinstance(v, bool) or v is None:
        return json.dumps(v)
    if isinstance(v, float):
        return number(v)
    return json.dumps(v, ensure_ascii=False)


state = {
    "positions": dict(sorted({
        "orders": [0.85, 1e16],
        "a b": [120.0, -36.5],
        "café": [1.5e-7, 3.4028235e38],
        "Z": [0.1, 1234567.0],
    }.items())),
    "colors": {"orders": "#EAB308"},
    "groups": [
        {"name": "Group 1", "color": "#22C55E", "tables": ["orders", "a b"]},
        {"name": "empty", "color": "#000000", "tables": []},
    ],
    "notes": [{"text": "line one\nline \"two\"", "x": 10.25, "y": 20.0, "w": 200.0, "color": "#EAB308"}],
    "detail": "all",
    "view": [-120.5, 33.0, 0.85],
    "manual": True,
}

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "saved_golden.json")
with open(out, "w", encoding="utf-8", newline="") as f:
    f.write(pretty(state))
