// Rewriting the saved page and stylesheets to point at the local copies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "localise/link_rewrite.h"
#include "services/text.h"

namespace vantorel {

// The page text (read in code page `cp`) with its links replaced, line ends
// made CR LF, the base tag removed when `remove_base_tag` (the page had a
// base href) and empty lines collapsed. With `remove_load_checks` every tag
// in which a link was replaced loses its integrity and crossorigin.
std::string LocalisePageText(std::string_view page_text, CodePage cp,
                             const std::vector<LinkReplacement>& page_links, bool remove_base_tag,
                             bool remove_load_checks = false);

// The forms of a run's stylesheet links, for a stylesheet saved in SaveDir
// and for one in a folder below it (the same forms behind "../").
struct StylesheetForms {
  std::vector<LinkReplacement> in_save_dir;
  std::vector<LinkReplacement> below_save_dir;
};

// Image links, then import links, each raw link paired with the web form of
// its address's local path, `local_of` (its address). Links holding "*", and
// links that name no file, are left as written.
StylesheetForms StylesheetLinkForms(const LocalNameOf& local_of, const std::vector<std::string>& image_links,
                                    const std::vector<std::string>& image_urls,
                                    const std::vector<std::string>& import_links,
                                    const std::vector<std::string>& import_urls);
// The same with the plain name rule of `layout` (LocalPathOf).
StylesheetForms StylesheetLinkForms(int32_t layout, const std::vector<std::string>& image_links,
                                    const std::vector<std::string>& image_urls,
                                    const std::vector<std::string>& import_links,
                                    const std::vector<std::string>& import_urls);

// The stylesheet saved at `local_path` (relative to SaveDir), read in code
// page `cp`, with its links replaced and its line ends and empty lines
// treated like the page's.
std::string LocaliseStylesheetText(std::string_view sheet_text, CodePage cp, std::string_view local_path,
                                   const StylesheetForms& forms);

}  // namespace vantorel
