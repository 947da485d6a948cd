#!/usr/bin/env python3
"""Generates the small repositories that used to make resolution exponential: every path through them gives
a module a context of its own.

  gen_shapes.py <lattice|ladder> <D> <output folder>

- lattice: 2D+1 modules; the root depends on a1 and b1, and each of ak, bk depends on both of a(k+1), b(k+1).
  Every edge excludes a different artifact that no module has.
- ladder: 2D+1 modules; a0 is the root, ak depends on bk and a(k+1), and bk depends on a(k+1). Every edge
  excludes a different absent artifact, and every module manages a different absent artifact, so that the
  paths differ in their dependency management as well.

Writes a Maven repository (POMs, empty jars, .sha1 files) into <output>; the root is shape:root:1.
"""

import hashlib
import os
import sys

shape, depth, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
counter = [0]


def write(rel, data):
    path = os.path.join(out, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    with open(path + ".sha1", "w") as f:
        f.write(hashlib.sha1(data).hexdigest())


def edge(artifact):
    counter[0] += 1
    return ("<dependency><groupId>shape</groupId><artifactId>%s</artifactId><version>1</version><exclusions>"
            "<exclusion><groupId>absent</groupId><artifactId>x%d</artifactId></exclusion></exclusions></dependency>"
            % (artifact, counter[0]))


def module(artifact, targets, managed=None):
    body = "<dependencies>%s</dependencies>" % "".join(edge(t) for t in targets) if targets else ""
    if managed:
        body += ("<dependencyManagement><dependencies><dependency><groupId>absent</groupId><artifactId>%s</artifactId>"
                 "<version>1</version></dependency></dependencies></dependencyManagement>" % managed)
    pom = ("<?xml version=\"1.0\"?>\n<project><modelVersion>4.0.0</modelVersion><groupId>shape</groupId>"
           "<artifactId>%s</artifactId><version>1</version><packaging>jar</packaging>%s</project>\n" % (artifact, body))
    write("shape/%s/1/%s-1.pom" % (artifact, artifact), pom.encode())
    write("shape/%s/1/%s-1.jar" % (artifact, artifact), b"")


if shape == "lattice":
    module("root", ["a1", "b1"])
    for k in range(1, depth + 1):
        nxt = ["a%d" % (k + 1), "b%d" % (k + 1)] if k < depth else []
        module("a%d" % k, nxt)
        module("b%d" % k, nxt)
elif shape == "ladder":
    module("root", ["b0", "a1"], "m0")
    for k in range(1, depth + 1):
        module("b%d" % (k - 1), ["a%d" % k], "n%d" % (k - 1))
        module("a%d" % k, ["b%d" % k, "a%d" % (k + 1)] if k < depth else [], "m%d" % k)
else:
    raise SystemExit("unknown shape " + shape)
