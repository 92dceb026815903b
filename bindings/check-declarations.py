#!/usr/bin/env python3
"""Checks every binding's declarations against the public header: each function of
include/Morvik.h declared once per platform block, with the header's argument types mapped
to the language's (32-bit integers, ANSI text, pointers), a 32-bit result, every VB argument
ByVal; and the error codes of the header's table, under the same names in every binding.
The bindings that a compiler here builds are tested for real too; this is what keeps the VB
declarations, which no compiler here builds, in step with the header.
    check-declarations.py HEADER BINDINGS_DIR
Prints "N passed, N failed" over the files checked."""
import re
import sys

PROTOTYPE = re.compile(r"MORVIK_API int32_t MORVIK_CALL (\w+)\(([^)]*)\);")
CODE = re.compile(r"^ \*   (\d)  \S", re.M)


def header_functions(text):
    functions = []
    for name, params in PROTOTYPE.findall(text):
        kinds = [] if params.strip() == "void" else [re.sub(r"\s*\w+$", "", p.strip()) for p in params.split(",")]
        functions.append((name, kinds))
    return functions


def split_params(params):
    return [p.strip() for p in params.split(",")] if params.strip() else []


# Per file: how a declaration reads, how an argument's type reads, the types per C type,
# and how an error constant reads (name, value).
LANGUAGES = {
    "python/morvik/__init__.py": dict(
        declaration=r'^    "(\w+)": \((.*)\),$', order=(0, 1, 1), result=None,
        params=lambda text: re.findall(r'\("\w+", (\w+)\)', text), argument=lambda p: p,
        types={"int32_t": {"INT32"}, "const char*": {"TEXT"}, "void*": {"POINTER"}},
        constant=r"^    ([A-Z_]+) = (\d+) ", blocks=1),
    "csharp/Morvik.cs": dict(
        declaration=r"\[DllImport\([^\]]*\)\]\s*public static extern (\w+) (\w+)\((.*)\);$",
        result="int",
        argument=lambda p: re.sub(r"\[[^\]]*\]\s*", "", p).rsplit(" ", 1)[0],
        types={"int32_t": {"int"}, "const char*": {"string"}, "void*": {"IntPtr"}},
        constant=r"^\s+(\w+) = (\d+),", blocks=2),
    "pascal/Morvik.pas": dict(
        declaration=r"^function (\w+)()(?:\(([^)]*)\))?: (\w+);.*external MorvikLibrary;",
        order=(0, 2, 3), result="Integer",
        params=lambda text: [p.strip() for p in text.split(";")] if text else [],
        argument=lambda p: p.split(":")[1].strip(),
        types={"int32_t": {"Integer"}, "const char*": {"PAnsiChar"}, "void*": {"Pointer"}},
        constant=r"^\s+MorvikErr(\w+) = (\d+);", blocks=1),
    "vb/Morvik.bas": dict(
        declaration=r"^Public Declare (?:PtrSafe )?Function (\w+) Lib \"Morvik\.dll\" \(([^)]*)\) As (\w+)$",
        order=(0, 1, 2), result="Long", byval=True,
        argument=lambda p: p.split(" As ")[1].strip(),
        types={"int32_t": {"Long"}, "const char*": {"String"}, "void*": {"LongPtr", "Long"}},
        constant=r"^Public Const MORVIK_ERR_(\w+) As Long = (\d+)", blocks=2),
    "vb/Morvik.vb": dict(
        declaration=r"<DllImport\([^>]*\)> Public Function (\w+)\((.*)\) As (\w+)$",
        order=(0, 1, 2), result="Integer", byval=True,
        argument=lambda p: re.sub(r"<[^>]*>\s*", "", p).split(" As ")[1].strip(),
        types={"int32_t": {"Integer"}, "const char*": {"String"}, "void*": {"IntPtr"}},
        constant=r"^\s+(\w+) = (\d+)\s+'", blocks=1),
}


def normal(name):
    return name.replace("_", "").lower()


def check(path, spec, functions, codes):
    problems = []
    text = open(path, encoding="utf-8").read()
    found = []
    for match in re.finditer(spec["declaration"], text, re.M):
        groups = match.groups()
        if "order" in spec:
            name, params, result = (groups[i] for i in spec["order"])
        else:
            result, name, params = groups
        found.append((name, params or "", result))
    expected = [name for name, _ in functions] * spec["blocks"]
    if [name for name, _, _ in found] != expected:
        problems.append(f"declares {[name for name, _, _ in found]}, the header has {expected}")
    kinds = dict(functions)
    for name, params, result in found:
        if spec["result"] is not None and result != spec["result"]:
            problems.append(f"{name} returns {result}, not {spec['result']}")
        args = spec.get("params", split_params)(params)
        if name in kinds and len(args) != len(kinds[name]):
            problems.append(f"{name} takes {len(args)} arguments, the header {len(kinds[name])}")
            continue
        for arg, kind in zip(args, kinds.get(name, [])):
            if spec["argument"](arg) not in spec["types"][kind]:
                problems.append(f"{name}: '{arg}' for {kind}")
            if spec.get("byval") and "ByVal " not in arg:
                problems.append(f"{name}: '{arg}' is not ByVal")
    constants = [(normal(n), int(v)) for n, v in re.findall(spec["constant"], text, re.M)]
    if sorted(v for _, v in constants) != codes:
        problems.append(f"error codes {sorted(v for _, v in constants)}, the header has {codes}")
    return constants, problems


def main():
    header, root = sys.argv[1], sys.argv[2]
    text = open(header, encoding="utf-8").read()
    functions = header_functions(text)
    codes = sorted(int(c) for c in CODE.findall(text.split("*/")[0]))
    passed = failed = 0
    names = {}
    for file, spec in LANGUAGES.items():
        constants, problems = check(f"{root}/{file}", spec, functions, codes)
        names[file] = sorted(constants, key=lambda c: c[1])
        for problem in problems:
            print(f"FAIL {file}: {problem}")
        if problems:
            failed += 1
        else:
            passed += 1
            print(f"ok {file}: {len(functions)} functions, {len(codes)} error codes")
    if len({tuple(n) for n in names.values()}) != 1:
        print(f"FAIL the error codes' names differ: {names}")
        failed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
