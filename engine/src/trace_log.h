// Diagnostic trace files of the engine: the template log, one line per
// template key as it is read, and the reading log, the indented reading of
// each call. Written only when CORVEX_TRACE_DIR names an existing folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvex {

class TraceLog {
  public:
    static constexpr const char* kFolderVariable = "CORVEX_TRACE_DIR";
    static constexpr const char* kTemplateLogName = "Json_test.txt";
    static constexpr const char* kReadingLogName = "Json_out.txt";

    // A log that writes nothing.
    TraceLog() = default;

    // Writes into `folder` when it is an existing directory; otherwise nothing.
    explicit TraceLog(const std::filesystem::path& folder);

    // The folder named by CORVEX_TRACE_DIR; nothing when it is unset, empty or
    // not a directory.
    static TraceLog fromEnvironment();

    bool enabled() const { return !folder_.empty(); }

    // Appends `text` to the template log.
    void appendTemplate(std::string_view text) const;

    // Appends `text` to the reading log.
    void appendReading(std::string_view text) const;

    // Template-log lines "<key>: <value>\n".
    void textLine(std::string_view key, std::string_view value) const;
    void intLine(std::string_view key, int value) const;

  private:
    // Each piece of text goes to the file in one append-mode write, with the
    // file opened for that write only: concurrent calls interleave whole lines.
    void append(const char* fileName, std::string_view text) const;

    std::filesystem::path folder_;
};

}  // namespace corvex
