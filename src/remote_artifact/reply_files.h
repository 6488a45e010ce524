#pragma once

#include <string>
#include <string_view>
#include <vector>

// Whole files that a model writes into its reply: between FILE markers, in a fenced HTML block, or
// as a bare HTML document.

namespace orvana {

struct ExtractedCodeArtifact {
  // As the model wrote it, and so not to be trusted as a path.
  std::string file_name;
  std::string content;
  // False when the reply ends before the file's closing marker, fence or `</html>`.
  bool has_end = true;
};

// The files in the first of the three forms that has any.
std::vector<ExtractedCodeArtifact> extract_artifacts_from_text(std::string_view text);
// The reply without all three forms, whether they made a file or not.
std::string strip_extracted_file_blocks(std::string_view text);

// The trimmed request. One that seems to ask for a page gets a hint to make it fit a phone.
std::string build_mobile_context_prompt(std::string_view request);

}  // namespace orvana
