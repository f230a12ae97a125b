#!/usr/bin/env python3
"""The folders of src/ form layers: following the includes from one folder to another never
comes back to where it started. A cycle is named with the include that closes each step."""
import os
import re
import tempfile
import unittest

SOURCE = os.environ.get("KEYDEC_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+/[^"]+)"', re.M)


def area(path):
    """The folder a source or an include belongs to: platform/X and app/shims/X count apart."""
    parts = path.split("/")[:-1]
    if parts[:1] == ["platform"] or parts[:2] == ["app", "shims"]:
        return "/".join(parts[:3] if parts[:1] == ["app"] else parts[:2])
    return "/".join(parts[:2]) if parts[:1] == ["app"] else parts[0]


def include_graph(src):
    """{folder: {folder it includes: "file:line" of the first such include}}"""
    graph = {}
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".inc")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                to = area(m.group(1))
                if to != area(rel) and os.path.exists(os.path.join(src, m.group(1))):
                    line = text.count("\n", 0, m.start()) + 1
                    graph.setdefault(area(rel), {}).setdefault(to, f"{rel}:{line}")
    return graph


def find_cycle(graph):
    """One cycle as a list of folders (first == last), or None."""
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(graph.get(node, {})):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def describe(graph, cycle):
    return "; ".join(f"{a} -> {b} ({graph[a][b]})" for a, b in zip(cycle, cycle[1:]))


class IncludeGraph(unittest.TestCase):
    def test_the_folders_of_src_have_no_cycle(self):
        graph = include_graph(os.path.join(SOURCE, "src"))
        self.assertIn("platform/comm", graph.get("ports", {}))  # the walk sees the includes
        cycle = find_cycle(graph)
        self.assertIsNone(cycle, cycle and describe(graph, cycle))

    def test_a_planted_cycle_is_named_with_its_includes(self):
        with tempfile.TemporaryDirectory() as src:
            files = {
                "ports/PortList.h": '#include "platform/comm/Comm.h"\n',
                "platform/comm/Comm.h": "",
                "reader/Probe.h": '#include "ports/PortList.h"\n',
                "ports/Search.cpp": '#include <vector>\n\n#include "reader/Probe.h"\n',
                "app/shims/qt/Grid.cpp": '#include "app/Forms.h"\n',
                "app/Forms.h": '#include "app/shims/Grid.h"\n',
                "app/shims/Grid.h": "",
            }
            for name, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(src, name)), exist_ok=True)
                with open(os.path.join(src, name), "w", encoding="utf-8") as f:
                    f.write(text)
            graph = include_graph(src)
            cycle = find_cycle(graph)
            self.assertEqual(cycle, ["ports", "reader", "ports"])
            self.assertEqual(describe(graph, cycle),
                             "ports -> reader (ports/Search.cpp:3); reader -> ports (reader/Probe.h:1)")
            # a shim reaching back into the forms is not a cycle by itself, but it is an edge
            self.assertEqual(graph["app/shims/qt"], {"app": "app/shims/qt/Grid.cpp:1"})


if __name__ == "__main__":
    unittest.main()
