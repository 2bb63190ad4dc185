#pragma once
// Path pieces of story files. Story paths may be written with "/" or "\" (a project made
// on Windows keeps its include directives), so both separate components here; paths the
// module builds itself use "/" only, and that is how they are shown.

#include <string>
#include <string_view>

namespace bh::lang {

// The last component, ignoring trailing separators: "chapters\intro.vesk" -> "intro.vesk".
std::string_view source_base_name(std::string_view path) noexcept;

// The text before the last component, without the separators between them:
// "chapters\intro.vesk" -> "chapters", "/intro.vesk" -> "/". Empty when the path has one
// component only.
std::string_view source_folder_part(std::string_view path) noexcept;

// `folder` joined with `path` ("\" read as "/"), with "." and ".." folded; an absolute
// `path` stands alone. ".." that climb above `folder`'s start are kept, so the result
// stays relative to the same base: "." + "../x.vesk" -> "../x.vesk".
std::string resolve_source_path(std::string_view folder, std::string_view path);

// `path` expressed relative to `base`, both normalized ("/" separators, "." and ".."
// folded): "stories" and "stories/chapters/one.vesk" give "chapters/one.vesk", "stories"
// and "other/x.vesk" give "../other/x.vesk". When one is absolute and the other is not,
// no relative form exists and `path` comes back unchanged.
std::string relative_source_path(std::string_view base, std::string_view path);

}  // namespace bh::lang
