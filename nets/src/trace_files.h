// Diagnostic trace files: every description read and fragment written is
// appended, with a line break, to a file of a fixed name. Written only when
// LATTOR_TRACE_DIR names an existing folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace lattor {

namespace trace {
inline constexpr const char* kLocationInput = "Loc_Json_input.txt";
inline constexpr const char* kLocationOutput = "Loc_Json_output.txt";
inline constexpr const char* kAdmissionInput = "Json_input.txt";
inline constexpr const char* kAdmissionValues = "Json_analy.txt";
inline constexpr const char* kAdmissionOutput = "Json_out.txt";
inline constexpr const char* kQuestionInput = "Sub_Json_input.txt";
inline constexpr const char* kQuestionValues = "Sub_Json_analy.txt";
inline constexpr const char* kQuestionOutput = "Sub_Json_output.txt";
inline constexpr const char* kOptionalInput = "Subj_Json_input.txt";
inline constexpr const char* kOptionalValues = "Subj_Json_analy.txt";
inline constexpr const char* kOptionalOutput = "Subj_Json_output.txt";
}  // namespace trace

class TraceFiles {
  public:
    static constexpr const char* kFolderVariable = "LATTOR_TRACE_DIR";

    // Traces nothing.
    TraceFiles() = default;
    // Traces into `folder` when it is an existing directory.
    explicit TraceFiles(const std::filesystem::path& folder);
    static TraceFiles fromEnvironment();

    bool enabled() const { return !folder_.empty(); }

    // Appends `text` and a line break to the file `name`, in one write, so
    // concurrent calls interleave whole lines.
    void appendLine(const char* name, std::string_view text) const;

  private:
    std::filesystem::path folder_;
};

}  // namespace lattor
