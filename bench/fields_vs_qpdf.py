#!/usr/bin/env python3
"""Compares `calvpdf fields` with `qpdf --json` on form files: full names, kinds and values
(line breaks compared as one kind: qpdf shows a text's CR, calvpdf its lines joined by CR LF).

Usage: bench/fields_vs_qpdf.py CALVPDF FILE.pdf...   (exit 1 when a file differs)
"""
import json, subprocess, sys


def qpdf_fields(path):
    out = subprocess.run(["qpdf", "--json", "--json-key=acroform", path], capture_output=True, text=True).stdout
    fields = {}
    for f in json.loads(out)["acroform"]["fields"]:
        ft = f["fieldtype"]
        if f["ischeckbox"]: kind = "check-box"
        elif f["isradiobutton"]: kind = "radio-group"
        elif f["ischoice"]: kind = "choice"
        elif f["istext"]: kind = "text"
        elif ft == "/Btn": kind = "push-button"
        elif ft == "/Sig": kind = "signature"
        else: kind = "unknown"
        v = f["value"]
        if isinstance(v, str) and v.startswith("u:"): v = v[2:].strip()
        elif isinstance(v, str) and v.startswith("/"): v = v[1:]
        elif isinstance(v, list): v = "\r\n".join(x[2:] if x.startswith("u:") else x for x in v)
        elif v is None: v = ""
        else: v = ""  # a signature dictionary and the like
        if kind == "signature": v = ""
        fields[f["fullname"]] = (kind, v.replace("\r\n", "\n").replace("\r", "\n"))
    return fields


def calv_fields(calvpdf, path):
    out = subprocess.run([calvpdf, "fields", path], capture_output=True, text=True).stdout
    fields = {}
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) < 3: continue
        kind = parts[1]
        if kind in ("combo-box", "list-box"): kind = "choice"
        v = parts[2][len('value="'):-1].replace("\\r", "\r").replace("\\n", "\n").replace("\\t", "\t").replace("\\\\", "\\")
        fields[parts[0]] = (kind, v.replace("\r\n", "\n").replace("\r", "\n"))
    return fields


def main():
    calvpdf, files = sys.argv[1], sys.argv[2:]
    bad = 0
    for path in files:
        q, c = qpdf_fields(path), calv_fields(calvpdf, path)
        diffs = []
        for name in sorted(set(q) | set(c)):
            if q.get(name) != c.get(name):
                # qpdf reports an absent button value as none; a check box off reads "Off" here.
                if q.get(name) and c.get(name) and q[name][0] == c[name][0] and q[name][1] == "" and c[name][1] == "Off":
                    continue
                diffs.append(f"  {name!r}: qpdf {q.get(name)!r} calvpdf {c.get(name)!r}")
        print(f"{path}: {len(q)} fields in qpdf, {len(c)} here, {len(diffs)} differ")
        for d in diffs[:20]: print(d)
        bad += bool(diffs)
    sys.exit(1 if bad else 0)


main()
