#!/usr/bin/env python3
"""The schema that `kx profile schema` prints and kx's own validation judge the same profiles
the same way, with a real JSON Schema validator (the jsonschema package) on the schema's side.

The corpus: every valid profile among the tests' seed files (tests/fuzz/corpus, YAML ones in the
JSON form `kx profile validate` writes), and what profile_corpus makes from the declarations: a
profile filling every member, and one per rule word of every member breaking just that word.

Where JSON Schema cannot say a rule, the difference is expected and named here:
  url       kx's URL test (a scheme and what follows it): the schema accepts any text
  uri       kx's URI test (a reference as a request line holds it): likewise
  key-case  kx matches a key that differs only in letter case; the schema knows keys as written
  fraction  kx refuses 1.0 for a whole-number member; JSON Schema counts it an integer
(YAML 1.1 typing is a difference of the YAML an editor sees, not of the JSON form judged here.)

  agreement.py KX PROFILE_CORPUS SOURCE_DIR
"""
import copy
import json
import os
import shutil
import subprocess
import sys
import tempfile

import jsonschema

# The rule words JSON Schema cannot express: kx refuses what the schema lets through.
INEXPRESSIBLE = {"url": "kx's URL test", "uri": "kx's URI test"}
# Every rule word the declarations use must be broken by some case.
RULE_WORDS = {"required", "uuid", "eq", "url", "uri", "gt"}
# Rules no rule word names, each shown by a change to the filled profile: what it is, and
# whether kx takes the changed profile (the schema then judging the other way).
KNOWN_GAPS = {
    "key-case": ("a required key in capitals, which kx matches", True),
    "fraction": ("a whole-number member written as 1.0, which kx refuses", False),
}


def first_whole_number(node):
    """The container and key of the first whole number in the document, or None."""
    items = node.items() if isinstance(node, dict) else enumerate(node) if isinstance(node, list) else []
    for key, value in items:
        if isinstance(value, int) and not isinstance(value, bool):
            return node, key
        found = first_whole_number(value)
        if found:
            return found
    return None


def gap_cases(work, cases, schema):
    """Writes one profile per known gap, made from the filled profile."""
    filled = next(c for c in cases if c["change"] == "none")
    with open(os.path.join(work, filled["file"])) as f:
        document = json.load(f)
    made = []
    key = next(k for k in schema["required"] if k in document and k.upper() != k)
    made.append(("key-case", {(k.upper() if k == key else k): v for k, v in document.items()}))
    fraction = copy.deepcopy(document)
    container, at = first_whole_number(fraction)
    container[at] = float(container[at])
    made.append(("fraction", fraction))
    for gap, changed in made:
        name = "gap-%s.json" % gap
        with open(os.path.join(work, name), "w") as f:
            json.dump(changed, f)
        cases.append({"file": name, "member": None, "rule": None, "gap": gap, "change": KNOWN_GAPS[gap][0]})


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def main():
    kx, corpus_tool, source = sys.argv[1:4]
    schema_run = run([kx, "profile", "schema"])
    if schema_run.returncode != 0:
        sys.exit("kx profile schema failed: " + schema_run.stdout + schema_run.stderr)
    schema = json.loads(schema_run.stdout)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    work = tempfile.mkdtemp(prefix="kx-agreement-")
    try:
        made = run([corpus_tool, work])
        if made.returncode != 0:
            sys.exit("profile_corpus failed: " + made.stderr)
        with open(os.path.join(work, "manifest.json")) as f:
            cases = json.load(f)

        # The tests' own valid profiles, as kx reads them.
        for folder in ("fuzz_profile_yaml", "fuzz_profile_json"):
            seeds = os.path.join(source, "tests", "fuzz", "corpus", folder)
            for name in sorted(os.listdir(seeds)):
                yaml = folder.endswith("yaml")
                copy = os.path.join(work, "seed-" + name.replace(".", "_") + (".yaml" if yaml else ".json"))
                shutil.copyfile(os.path.join(seeds, name), copy)
                if run([kx, "profile", "check", copy]).returncode != 0:
                    continue  # not a valid profile
                if yaml:
                    written = run([kx, "profile", "validate", "-f", copy])
                    if written.returncode != 0:
                        sys.exit("validate of a checked seed failed: " + written.stdout)
                    copy = copy[: -len(".yaml")] + ".json"
                cases.append({"file": os.path.basename(copy), "member": None, "rule": None,
                              "change": "test seed " + folder + "/" + name})

        gap_cases(work, cases, schema)
        files = [os.path.join(work, c["file"]) for c in cases]
        checked = run([kx, "profile", "check", "--output", "json"] + files)
        verdicts = {os.path.basename(r["file"]): r["ok"] for r in json.loads(checked.stdout)["files"]}

        failures = []
        expected = []
        for c in cases:
            with open(os.path.join(work, c["file"])) as f:
                document = json.load(f)
            by_kx = verdicts[c["file"]]
            by_schema = validator.is_valid(document)
            what = "%s: %s %s (%s)" % (c["file"], c["member"], c["rule"], c["change"])
            if c.get("gap"):
                what = "%s: %s (%s)" % (c["file"], c["gap"], c["change"])
                kx_takes = KNOWN_GAPS[c["gap"]][1]
                if by_kx == kx_takes and by_schema != kx_takes:
                    expected.append(what)
                else:
                    failures.append("%s: expected kx %s and the schema the other way; kx says %s, the schema %s" %
                                    (what, "to take it" if kx_takes else "to refuse it",
                                     "valid" if by_kx else "invalid", "valid" if by_schema else "invalid"))
                continue
            if c["rule"] in INEXPRESSIBLE and not by_kx and by_schema:
                expected.append(what + ": " + INEXPRESSIBLE[c["rule"]])
                continue
            if by_kx != by_schema:
                failures.append("%s: kx says %s, the schema says %s" %
                                (what, "valid" if by_kx else "invalid", "valid" if by_schema else "invalid"))
            if c["change"] == "none" and not by_kx:
                failures.append(what + ": the filled profile is not valid")
        broken = {c["rule"] for c in cases if c["rule"]}
        if broken != RULE_WORDS:
            failures.append("rule words broken by the corpus: %s, expected %s" % (sorted(broken), sorted(RULE_WORDS)))
        if all(verdicts.values()) or not any(verdicts.values()):
            failures.append("kx judged every profile alike: the corpus tests nothing")
        if not any(c["change"].startswith("test seed") for c in cases):
            failures.append("no valid seed profile found")
        for rule in INEXPRESSIBLE:
            if not any(e for e in expected if (" %s (" % rule) in e):
                failures.append("no case showed the expected difference for '%s'" % rule)

        print("%d profiles judged alike; %d expected differences:" % (len(cases) - len(expected), len(expected)))
        for e in expected:
            print("  " + e)
        if failures:
            print("DISAGREEMENTS:")
            for f in failures:
                print("  " + f)
            return 1
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
