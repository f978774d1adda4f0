// Tells whether an answer to a resource request looks like a login wall: the
// site sent a login page or a refusal in place of the image, stylesheet,
// script, font or Flash movie the page asked for.
#pragma once

#include <string>
#include <string_view>

#include "state/run_record.h"

namespace vantorel {

// True when `expected` is a kind a login wall can stand in for (everything
// but the page itself and kOther).
bool CanHitLoginWall(ItemKind expected);

// True when the body starts like an HTML document, after any BOM and white
// space: "<!doctype html", "<html", "<head" or "<body", letter case ignored.
bool StartsLikeHtml(std::string_view body_prefix);

// True when the address's path or query names a login step (login, signin,
// sign-in, logon, auth, sso, cas, passport, 登录 ...), as whole words.
bool LooksLikeLoginAddress(std::string_view url);

// An item expected as an image, stylesheet, script, font or Flash movie that
// came back as HTML (by content type or by its first bytes), with 401/403,
// or after a redirect to an address that looks like a login page. Other
// error statuses (404 ...) are plain failures, whatever their body.
bool LooksLikeLoginWall(ItemKind expected, long http_status, const std::string& content_type,
                        std::string_view body_prefix, const std::string& requested_url,
                        const std::string& effective_url);

}  // namespace vantorel
