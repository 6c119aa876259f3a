"""The CI file of a project `mivo_host new` wrote (.github/workflows/ci.yml)
is one a CI service takes: valid YAML (read with PyYAML when installed, else
checked line by line), a job whose steps each run a command or use an
action, which configures with the SDK, builds, runs ctest and keeps the
JUnit reports and mivo_host-failures/ also when a step failed. The
project's other dot-files came with it.
usage: ci_file_test.py PROJECT_DIR"""
import os
import sys

project = sys.argv[1]
failures = []
for dot_file in (".gitignore", ".clang-format", ".github/workflows/ci.yml"):
    if not os.path.isfile(os.path.join(project, dot_file)):
        failures.append(f"mivo_host new left out the template's {dot_file}")
path = os.path.join(project, ".github/workflows/ci.yml")
text = open(path, encoding="utf-8").read() if os.path.isfile(path) else ""

try:
    import yaml
except ImportError:
    yaml = None
if yaml:
    try:
        document = yaml.safe_load(text)
    except yaml.YAMLError as error:
        sys.exit(f"{path} is no valid YAML: {error}")
    jobs = document.get("jobs") if isinstance(document, dict) else None
    if not isinstance(jobs, dict) or not jobs:
        sys.exit(f"{path} has no jobs")
    if not (True in document or "on" in document):  # YAML 1.1 reads the key `on` as true
        failures.append(f"{path} says on no event when it runs")
    steps = [step for job in jobs.values() for step in (job or {}).get("steps", [])]
    for step in steps:
        if not isinstance(step, dict) or ("run" in step) == ("uses" in step):
            failures.append(f"{path}: a step must either run a command or use an action: {step}")
    runs = "\n".join(str(step.get("run", "")) for step in steps if isinstance(step, dict))
    uploads = [step for step in steps if isinstance(step, dict) and "upload-artifact" in str(step.get("uses", ""))]
    kept = "\n".join(str((step.get("with") or {}).get("path", "")) for step in uploads)
    always = all("always()" in str(step.get("if", "")) for step in uploads)
else:
    for number, line in enumerate(text.splitlines(), 1):
        if "\t" in line or (len(line) - len(line.lstrip(" "))) % 2:
            failures.append(f"{path}:{number}: a tab or an odd indent")
    runs = kept = text
    uploads = ["upload-artifact"] if "upload-artifact" in text else []
    always = "if: always()" in text

for command in ("CMAKE_PREFIX_PATH", "cmake --build", "ctest", "--output-junit"):
    if command not in runs:
        failures.append(f"{path} runs no {command}")
if not uploads:
    failures.append(f"{path} keeps no artifacts")
for kept_path in ("junit.xml", "mivo_host-failures/"):
    if kept_path not in kept:
        failures.append(f"{path} does not keep {kept_path}")
if not always:
    failures.append(f"{path} keeps its artifacts only when the tests pass (give the step if: always())")
if failures:
    sys.exit("\n".join(failures))
print(f"{path}: valid ({'PyYAML' if yaml else 'checked line by line: no PyYAML'})")
