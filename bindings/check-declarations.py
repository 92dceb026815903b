#!/usr/bin/env python3
"""Checks every binding's declarations against the public header: each function of
include/Morvik.h declared once per platform block, with the header's argument types mapped
to the language's (32-bit integers by value, 32-bit integers the library writes into, ANSI
text, text buffers the library writes into, pointers), a 32-bit result, every VB argument
ByVal except the integers the library writes into, which are ByRef (a VB String buffer is
ByVal: VB hands over an ANSI copy and copies it back); the header's outcome constants and its other numeric constants under
the binding's form of the same names; and the error codes of the header's table, under the
same names in every binding. The bindings that a compiler here builds are tested for real
too; this is what keeps the VB declarations, which no compiler here builds, in step with the
header.
    check-declarations.py HEADER BINDINGS_DIR
Prints "N passed, N failed" over the files checked."""
import re
import sys

PROTOTYPE = re.compile(r"MORVIK_API int32_t MORVIK_CALL (\w+)\(([^)]*)\);")
CODE = re.compile(r"^ \*   (\d)  \S", re.M)
DEFINE = re.compile(r"^#define MORVIK_(\w+) (\d+)\b", re.M)


def header_functions(text):
    functions = []
    for name, params in PROTOTYPE.findall(text):
        kinds = [] if params.strip() == "void" else [re.sub(r"\s*\w+$", "", p.strip()) for p in params.split(",")]
        functions.append((name, kinds))
    return functions


def header_constants(text):
    """The outcomes {name: value} (MORVIK_OUTCOME_*) and the other constants {name: value},
    names without the MORVIK_ prefix."""
    outcomes, others = {}, {}
    for name, value in DEFINE.findall(text):
        if name.startswith("OUTCOME_"):
            outcomes[normal(name[len("OUTCOME_"):])] = int(value)
        else:
            others[normal(name)] = int(value)
    return outcomes, others


def split_params(params):
    return [p.strip() for p in params.split(",")] if params.strip() else []


def pascal_argument(param):
    """'var Port: Integer' -> 'var Integer', 'Port: Integer' -> 'Integer'."""
    words, kind = param.split(":")
    modifier = words.split()[:-1]
    return " ".join(modifier + [kind.strip()])


def vb_argument(param):
    """'ByRef Port As Long' -> 'ByRef Long' (a missing ByVal/ByRef is kept as the name)."""
    return param.split()[0] + " " + param.split(" As ")[1].strip()


# Per file: how a declaration reads, how an argument's type reads, the types per C type,
# and how constants read, each a regex giving (name, value): the error codes, the outcomes
# (within the text that "scope" matches, when the kind of constant alone does not tell) and
# the other constants.
LANGUAGES = {
    "python/morvik/__init__.py": dict(
        declaration=r'^    "(\w+)": \((.*(?:\n {5,}.*)*)\),$', order=(0, 1, 1), result=None,
        params=lambda text: re.findall(r'\("\w+", (\w+)\)', text), argument=lambda p: p,
        types={"int32_t": {"INT32"}, "int32_t*": {"INT32_POINTER"}, "const char*": {"TEXT"}, "char*": {"BUFFER"},
              "void*": {"POINTER"}},
        errors=(r"^class Error\(.*?\n\n", r"^    ([A-Z_]+) = (\d+) "),
        outcomes=(r"^class Outcome\(.*?\n\n", r"^    ([A-Z_]+) = (\d+) "),
        others=r"^([A-Z_]+) = (\d+)\b", blocks=1),
    "csharp/Morvik.cs": dict(
        declaration=r"\[DllImport\([^\]]*\)\]\s*public static extern (\w+) (\w+)\((.*)\);$",
        result="int",
        argument=lambda p: re.sub(r"\[[^\]]*\]\s*", "", p).rsplit(" ", 1)[0],
        types={"int32_t": {"int"}, "int32_t*": {"out int"}, "const char*": {"string"}, "char*": {"StringBuilder"},
              "void*": {"IntPtr"}},
        errors=(r"public enum SmsError\s*\{.*?\}", r"^\s+(\w+) = (\d+),"),
        outcomes=(r"public enum SmsOutcome\s*\{.*?\}", r"^\s+(\w+) = (\d+),"),
        others=r"^\s+public const int (\w+) = (\d+);", blocks=2),
    "pascal/Morvik.pas": dict(
        declaration=r"^function (\w+)()(?:\(([^)]*)\))?: (\w+);.*external MorvikLibrary;",
        order=(0, 2, 3), result="Integer",
        params=lambda text: [p.strip() for p in text.split(";")] if text else [],
        argument=pascal_argument,
        types={"int32_t": {"Integer"}, "int32_t*": {"var Integer"}, "const char*": {"PAnsiChar"},
               "char*": {"PAnsiChar"}, "void*": {"Pointer"}},
        errors=(None, r"^\s+MorvikErr(\w+) = (\d+);"),
        outcomes=(None, r"^\s+MorvikOutcome(?!s)(\w+) = (\d+);"),
        others=r"^\s+Morvik(?!Err|Outcome(?!s))(\w+) = (\d+);", blocks=1),
    "vb/Morvik.bas": dict(
        declaration=r"^Public Declare (?:PtrSafe )?Function (\w+) Lib \"Morvik\.dll\" \(([^)]*)\) As (\w+)$",
        order=(0, 1, 2), result="Long",
        argument=vb_argument,
        types={"int32_t": {"ByVal Long"}, "int32_t*": {"ByRef Long"}, "const char*": {"ByVal String"},
               "char*": {"ByVal String"}, "void*": {"ByVal LongPtr", "ByVal Long"}},
        errors=(None, r"^Public Const MORVIK_ERR_(\w+) As Long = (\d+)"),
        outcomes=(None, r"^Public Const MORVIK_OUTCOME_(\w+) As Long = (\d+)"),
        others=r"^Public Const MORVIK_(?!ERR_|OUTCOME_)(\w+) As Long = (\d+)", blocks=2),
    "vb/Morvik.vb": dict(
        declaration=r"<DllImport\([^>]*\)> Public Function (\w+)\((.*)\) As (\w+)$",
        order=(0, 1, 2), result="Integer",
        argument=lambda p: vb_argument(re.sub(r"<[^>]*>\s*", "", p)),
        types={"int32_t": {"ByVal Integer"}, "int32_t*": {"ByRef Integer"}, "const char*": {"ByVal String"},
               "char*": {"ByVal StringBuilder"}, "void*": {"ByVal IntPtr"}},
        errors=(r"Public Enum SmsError .*?End Enum", r"^\s+(\w+) = (\d+)\s+'"),
        outcomes=(r"Public Enum SmsOutcome .*?End Enum", r"^\s+(\w+) = (\d+)\s+'"),
        others=r"^\s+Public Const (\w+) As Integer = (\d+)$", blocks=1),
}


def normal(name):
    return name.replace("_", "").lower()


def constants(text, scope, member):
    """[(normal name, value)] of the members found, within the scope's match when one is given."""
    if scope is not None:
        found = re.search(scope, text, re.M | re.S)
        text = found.group(0) if found else ""
    return [(normal(n), int(v)) for n, v in re.findall(member, text, re.M)]


def check(path, language, functions, codes, outcomes, others):
    problems = []
    text = open(path, encoding="utf-8").read()
    found = []
    for match in re.finditer(language["declaration"], text, re.M):
        groups = match.groups()
        if "order" in language:
            name, params, result = (groups[i] for i in language["order"])
        else:
            result, name, params = groups
        found.append((name, params or "", result))
    expected = [name for name, _ in functions] * language["blocks"]
    if [name for name, _, _ in found] != expected:
        problems.append(f"declares {[name for name, _, _ in found]}, the header has {expected}")
    kinds = dict(functions)
    for name, params, result in found:
        if language["result"] is not None and result != language["result"]:
            problems.append(f"{name} returns {result}, not {language['result']}")
        args = language.get("params", split_params)(params)
        if name in kinds and len(args) != len(kinds[name]):
            problems.append(f"{name} takes {len(args)} arguments, the header {len(kinds[name])}")
            continue
        for arg, kind in zip(args, kinds.get(name, [])):
            allowed = language["types"].get(kind)
            if allowed is None:
                problems.append(f"{name}: the header's type {kind} has no form in this binding yet")
            elif language["argument"](arg) not in allowed:
                problems.append(f"{name}: '{arg}' for {kind}, which is {' or '.join(sorted(allowed))}")
    errors = constants(text, *language["errors"])
    if sorted(v for _, v in errors) != codes:
        problems.append(f"error codes {sorted(v for _, v in errors)}, the header has {codes}")
    for what, wanted, got in (("outcomes", outcomes, constants(text, *language["outcomes"])),
                              ("constants", others, constants(text, None, language["others"]))):
        if sorted(got) != sorted(wanted.items()):
            problems.append(f"{what} {sorted(got)}, the header has {sorted(wanted.items())}")
    return errors, problems


def main():
    header, root = sys.argv[1], sys.argv[2]
    text = open(header, encoding="utf-8").read()
    functions = header_functions(text)
    codes = sorted(int(c) for c in CODE.findall(text.split("*/")[0]))
    outcomes, others = header_constants(text)
    passed = failed = 0
    names = {}
    for file, language in LANGUAGES.items():
        errors, problems = check(f"{root}/{file}", language, functions, codes, outcomes, others)
        names[file] = sorted(errors, key=lambda c: c[1])
        for problem in problems:
            print(f"FAIL {file}: {problem}")
        if problems:
            failed += 1
        else:
            passed += 1
            print(f"ok {file}: {len(functions)} functions, {len(codes)} error codes, {len(outcomes)} outcomes, "
                  f"{len(others)} other constants")
    if len({tuple(n) for n in names.values()}) != 1:
        print(f"FAIL the error codes' names differ: {names}")
        failed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
