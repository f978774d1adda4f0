// The link collectors for link, script and image tags, and the two passes
// (GatherTags, ExtractLinks) and the quoting repair they share with the other
// collectors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/text.h"

namespace vantorel::reference {

struct RunState;

// Puts a double quote around every bare attribute value of `tag`.
std::string QuoteBareValues(std::string_view tag, CodePage cp);

// Cuts every distinct tag that opens with `open_marker` out of `text`, keeps
// those holding `filter_word` (all when it is empty), repairs their quoting
// and returns them concatenated with spaces removed.
std::string GatherTags(std::string_view text, CodePage cp, std::string_view open_marker,
                       std::string_view filter_word, std::string_view attr_marker, int probe_length);

// Takes every `attr_marker`"value" chunk of `tag_buffer` not yet in SeenLinks:
// the raw link goes to `raw_list`, its absolute address to `url_list`, the
// chunk to SeenLinks.
void ExtractLinks(RunState& state, std::string tag_buffer, CodePage cp, std::string_view attr_marker,
                  bool cut_query, std::vector<std::string>& raw_list, std::vector<std::string>& url_list);

void CollectStylesheetLinks(RunState& state, std::string_view text, std::vector<std::string>& url_list);
void CollectScriptLinks(RunState& state, std::string_view text, std::vector<std::string>& url_list);
void CollectImageLinks(RunState& state, std::string_view text, std::vector<std::string>& url_list);
void CollectScriptImageLinks(RunState& state, std::string_view text, std::vector<std::string>& url_list);

}  // namespace vantorel::reference
