/*
 * Turns downloaded page and stylesheet text into the form saved on disk. StylesheetLinkForms pairs
 * raw links with local paths, and LocaliseStylesheetText picks one of its two lists by where the
 * sheet is saved; LocalisePageText is handed its list ready made. Both text functions replace
 * links first and collapse empty lines last, and keep no state between calls.
 */
#include "localise/page_localise.h"

#include "paths/link_kind.h"
#include "paths/local_path.h"
#include "scan/text_between.h"

namespace vantorel {

namespace {

// Removes the tag that starts with `opening` (up to its ">") wherever it
// occurs, letter case ignored.
std::string RemoveTag(const std::string& text, std::string_view opening, CodePage cp) {
  if (!Contains(text, opening, true, cp)) return text;
  const std::string tag = TextBetween(text, opening, ">", true, cp);
  return ReplaceAll(text, tag, "", false, cp);
}

}  // namespace

std::string LocalisePageText(std::string_view page_text, CodePage cp,
                             const std::vector<LinkReplacement>& page_links, bool remove_base_tag,
                             bool remove_load_checks) {
  std::vector<size_t> replaced_at;
  std::string page =
      ReplaceLinksOnePass(page_text, page_links, cp, remove_load_checks ? &replaced_at : nullptr);
  // Runs straight after the replacement, since the positions index the page as it stands now; the
  // CRs added next would shift them.
  if (remove_load_checks) RemoveLoadChecksInPlace(page, replaced_at);
  page = NormaliseLineEnds(page);
  // Without its base tag the page's links are taken relative to its own
  // folder, where the local copies are.
  if (remove_base_tag) {
    // The trailing space keeps a basefont tag from matching.
    page = RemoveTag(page, "<base ", cp);
    page = RemoveTag(page, "</base", cp);
  }
  // Comes last: line ends must already be CR LF, and a base tag cut from its own line leaves an
  // empty one behind.
  RemoveEmptyLinesInPlace(page);
  return page;
}

StylesheetForms StylesheetLinkForms(int32_t layout, const std::vector<std::string>& image_links,
                                    const std::vector<std::string>& image_urls,
                                    const std::vector<std::string>& import_links,
                                    const std::vector<std::string>& import_urls) {
  return StylesheetLinkForms([layout](const std::string& address) { return LocalPathOf(address, layout); },
                             image_links, image_urls, import_links, import_urls);
}

StylesheetForms StylesheetLinkForms(const LocalNameOf& local_of, const std::vector<std::string>& image_links,
                                    const std::vector<std::string>& image_urls,
                                    const std::vector<std::string>& import_links,
                                    const std::vector<std::string>& import_urls) {
  StylesheetForms forms;
  auto add = [&](const std::vector<std::string>& raws, const std::vector<std::string>& urls) {
    // Links and addresses pair by index; entries beyond the shorter list are ignored.
    for (size_t i = 0; i < raws.size() && i < urls.size(); ++i) {
      const std::string& raw = raws[i];
      if (!NamesAFile(raw) || Contains(raw, "*", false, DetectCodePage(raw))) continue;
      forms.in_save_dir.push_back({raw, ToWebSlashes(local_of(urls[i]))});
    }
  };
  add(image_links, image_urls);
  add(import_links, import_urls);
  forms.below_save_dir = forms.in_save_dir;
  // One level up is enough for names from LocalPathOf, which have at most one folder: images/a.png
  // becomes ../images/a.png.
  for (LinkReplacement& form : forms.below_save_dir) form.local = "../" + form.local;
  return forms;
}

std::string LocaliseStylesheetText(std::string_view sheet_text, CodePage cp, std::string_view local_path,
                                   const StylesheetForms& forms) {
  // A sheet at css/a.css takes the "../" forms; one at a.css lies in SaveDir itself and takes the
  // plain ones.
  const bool below_save_dir = local_path.find('/') != std::string_view::npos;
  std::string sheet =
      ReplaceLinksOnePass(sheet_text, below_save_dir ? forms.below_save_dir : forms.in_save_dir, cp);
  return RemoveEmptyLines(NormaliseLineEnds(sheet));
}

}  // namespace vantorel
