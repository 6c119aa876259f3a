// JUnit XML as CI servers read it: one `testsuite`, a `testcase` for each
// case or scenario, a `failure` (message, type, detail) or `skipped` in a
// testcase that did not pass, its `time`, and its files as properties. The
// writer of the document for play and check; every text in it goes through
// xml_text (formats/text_safety.h), so that a module's texts (any bytes)
// always leave a well-formed document.
#ifndef MIVO_HOST_JUNIT_H
#define MIVO_HOST_JUNIT_H

#include <string>
#include <utility>
#include <vector>

namespace mivo_host_emu {

struct junit_case {
    std::string name;
    std::string classname;
    double seconds = 0;
    enum class verdict { passed, failed, skipped } how = verdict::passed;
    std::string type;     // a failure's kind ("failed", "crashed", "hung", "unmet" ...)
    std::string message;  // a failure's or skip's one line
    std::string detail;   // a failure's text
    std::string output;   // the case's system-out (check: its warnings); empty: none
    std::vector<std::pair<std::string, std::string>> properties;  // name, value ("reproducer", "trace")
};

// The classname of a module's testcases: its file name without the folder and the ending.
std::string junit_classname(const std::string& module_path);

// The current time as the suite's timestamp (UTC, ISO 8601, to the second).
std::string junit_timestamp();

// One testcase element, indented under the suite, with its line end.
std::string junit_case_xml(const junit_case& each);

// The XML declaration and the testsuite's opening tag, with its line end.
std::string junit_suite_open(const std::string& name, int tests, int failures, int skipped, double seconds,
                             const std::string& timestamp);
// The testsuite's closing tag, with its line end.
const char* junit_suite_close();

// The whole document.
std::string junit_document(const std::string& name, const std::vector<junit_case>& cases, double seconds,
                           const std::string& timestamp);

}  // namespace mivo_host_emu

#endif
