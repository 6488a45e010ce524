#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Files that a model writes into its reply: between "<<<FILE:name>>>" and "<<<END_FILE>>>", in a
// fenced HTML block, or as a bare HTML document. Nothing here touches the disk.

namespace orvana {

struct ExtractedCodeArtifact {
  // As the model wrote it: unchecked, so it may hold directories or anything else.
  std::string file_name;
  std::string content;
  // Whether its end is in the text: the end marker, the closing fence or a page's own "</html>".
  // Of a reply that was cut short, only such a file may be used.
  bool is_complete = true;

  bool operator==(const ExtractedCodeArtifact&) const = default;
};

// The files in their order, of the first of the three forms that yields any. Names may repeat.
std::vector<ExtractedCodeArtifact> extract_artifacts_from_text(std::string_view text);

// What is left for the chat without all three forms, trimmed.
std::string strip_extracted_file_blocks(std::string_view text);

bool looks_like_html_doc(std::string_view text);

// The part of `text` that is a whole HTML document.
std::optional<std::string_view> find_bare_html_document(std::string_view text);

// The trimmed request. One that seems to ask for a page, a game or a tool gets a hint in front.
std::string build_mobile_context_prompt(std::string_view request);

}  // namespace orvana
