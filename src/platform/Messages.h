/*
 * Numbers the program's messages and ties each number to a text, so that code names a message
 * while its wording can change at run time. The value of a name is its row: MessageText uses it as
 * an index into the built-in table or into the list given to UseMessageTexts. Format fetches the
 * text that way and then fills its placeholders. Two compile-time checks keep names and rows in
 * step, so a new message needs a name and a row at the same position.
 */
#pragma once
// The messages of the program's errors, keyed like the window's texts: a language file holds them
// under these keys beside the window's texts. The table holds the built-in English ones; the
// program uses them until a language gives others (UseMessageTexts).
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace sleevit {

// The values count up from 0 without gaps: err_open is row 0, err_create row 1 and mend_old row
// 62. A name put in the middle without its row at the same place stops the build. A list for
// UseMessageTexts follows this order too, and there only the length is checked, not the order.
enum class Msg : size_t {
    err_open,
    // ETempFileError fills in the path that failed: the temporary file's when that cannot be
    // created, or the path as given when it cannot be resolved.
    err_create,
    err_read,
    // Has no placeholder: ReplacementFile appends ": " and the temporary file's name itself.
    err_write,
    err_temp_create,
    err_temp_write,
    err_file_write,
    // Two arguments, the file and then the reason. The pattern sets the final full stop, so a
    // reason such as why_frame_overran comes without one.
    err_cannot_save,
    why_changed_since_read,
    why_frame_overran,
    why_frame_fell_short,
    why_tag_too_large,
    why_earlier_save_failed,
    // The argument is only what follows "ID3v2.": "5" reads as "ID3v2.5".
    why_version_unknown,
    why_header_flags,
    why_v22_compressed,
    why_extended_header_damaged,
    why_extended_header_past_tag,
    why_frame_past_tag,
    why_frames_behind_damage,
    why_v22_frame_no_form,
    why_v22_picture_short,
    why_frame_flags,
    why_frame_short,
    why_compressed_no_size,
    why_encrypted_data_length,
    why_embedded_past_end,
    why_embedded_older_version,
    // Wraps another reason: first the inner text, already filled in, then the name of the frame
    // around it. {"a frame is damaged", "ABCD"} gives: a frame is damaged (inside "ABCD").
    why_inside_frame,
    // The argument is the target, not the temporary file. The commit methods of ReplacementFile
    // hand the cause to the exception separately, so it has no place in the pattern.
    err_replace,
    err_no_file_open,
    err_picture_missing,
    err_picture_unusable,
    err_picture_format,
    err_picture_opaque,
    err_picture_read,
    err_picture_write,
    // Three arguments, the picture and then the two sizes. Format takes text only, so the caller
    // turns numbers into strings first.
    err_picture_scale,
    why_colour_layout,
    why_pixels_end_early,
    // Two dimensions, then the limit: {"9", "8", "70"} gives "it is 9 x 8 pixels, more than the
    // limit of 70 pixels".
    why_too_many_pixels,
    why_too_many_scans,
    why_no_pixels,
    err_prepare_name,
    // PrivateTempFolder passes the parent folder here, not the name it tried to make inside.
    err_temp_folder,
    err_unknown_option,
    err_module,
    // The target comes first, then its folder. MakeRenameDurable raises this without undoing the
    // rename, which is why the text says that the file holds its new version.
    err_folder_flush,
    cause_locked,
    cause_not_a_file,
    cause_ended_early,
    cause_temp_taken,
    cause_too_many_tries,
    err_journal_write,
    err_no_journal,
    err_journal_damaged,
    undo_put_back,
    undo_torn_put_back,
    undo_as_before,
    undo_changed,
    undo_missing,
    mend_new,
    // The check of the table's length names this entry as the last one, so a message added behind
    // it has to take its place in that check.
    mend_old,
};

struct MessageDefault {
    // MessageText finds a row by position and does not read this; it is here for the compile-time
    // check of the order.
    Msg Id;
    std::string_view Key;
    // A view of a string literal, which lives as long as the program; MessageText copies it into a
    // string of its own.
    std::string_view Default;
};

// std::to_array counts the rows, so the size follows when one is added, and with it the length
// that UseMessageTexts demands. Being constexpr, the table can be checked while compiling.
inline constexpr auto kMessageDefaults = std::to_array<MessageDefault>({
    {Msg::err_open, "err_open", "File %s cannot be opened"},
    {Msg::err_create, "err_create", "File %s cannot be created"},
    {Msg::err_read, "err_read", "Stream read error"},
    {Msg::err_write, "err_write", "Stream write error"},
    {Msg::err_temp_create, "err_temp_create", "Could not create temporary file %s!"},
    {Msg::err_temp_write, "err_temp_write", "Can not write to temporary file %s!"},
    {Msg::err_file_write, "err_file_write", "Can not write to file %s!"},
    {Msg::err_cannot_save, "err_cannot_save", "Can not save %s: %s."},
    {Msg::why_changed_since_read, "why_changed_since_read",
     "another program changed the file since it was read"},
    {Msg::why_frame_overran, "why_frame_overran", "a frame wrote more bytes than it announced"},
    {Msg::why_frame_fell_short, "why_frame_fell_short", "a frame wrote fewer bytes than it announced"},
    {Msg::why_tag_too_large, "why_tag_too_large",
     "the new tag would reach 256 MiB, more than an ID3v2 tag can hold"},
    {Msg::why_earlier_save_failed, "why_earlier_save_failed",
     "an earlier save of it failed, so what was read may no longer match the file; read the file again"},
    {Msg::why_version_unknown, "why_version_unknown",
     "its tag is ID3v2.%s, a version this program cannot read"},
    {Msg::why_header_flags, "why_header_flags", "its tag header has flags this program does not know"},
    {Msg::why_v22_compressed, "why_v22_compressed",
     "its ID3v2.2 tag is compressed, which no reader can undo"},
    {Msg::why_extended_header_damaged, "why_extended_header_damaged", "its extended header is damaged"},
    {Msg::why_extended_header_past_tag, "why_extended_header_past_tag",
     "its extended header runs past the end of the tag"},
    {Msg::why_frame_past_tag, "why_frame_past_tag", "its frame \"%s\" runs past the end of the tag"},
    {Msg::why_frames_behind_damage, "why_frames_behind_damage",
     "its tag has readable frames behind a damaged part"},
    {Msg::why_v22_frame_no_form, "why_v22_frame_no_form", "its ID3v2.2 frame \"%s\" has no ID3v2.3 form"},
    {Msg::why_v22_picture_short, "why_v22_picture_short",
     "its ID3v2.2 picture frame is too short to convert"},
    {Msg::why_frame_flags, "why_frame_flags", "its frame \"%s\" has flags ID3v2.3 cannot express"},
    {Msg::why_frame_short, "why_frame_short", "its frame \"%s\" is shorter than its flags say"},
    {Msg::why_compressed_no_size, "why_compressed_no_size",
     "its frame \"%s\" is compressed without its decompressed size"},
    {Msg::why_encrypted_data_length, "why_encrypted_data_length",
     "its encrypted frame \"%s\" has a data length ID3v2.3 cannot hold"},
    {Msg::why_embedded_past_end, "why_embedded_past_end",
     "its frame \"%s\" holds a frame running past its end"},
    {Msg::why_embedded_older_version, "why_embedded_older_version",
     "its frame \"%s\" holds frames of an older version"},
    {Msg::why_inside_frame, "why_inside_frame", "%s (inside \"%s\")"},
    {Msg::err_replace, "err_replace", "Could not replace %s with its rewritten copy!"},
    {Msg::err_no_file_open, "err_no_file_open", "No MP3 file is open."},
    {Msg::err_picture_missing, "err_picture_missing", "The picture file %s does not exist!"},
    {Msg::err_picture_unusable, "err_picture_unusable", "The picture file %s can not be read"},
    {Msg::err_picture_format, "err_picture_format",
     "The picture file %s is no BMP, JPEG, GIF, TIFF or PNG picture!"},
    {Msg::err_picture_opaque, "err_picture_opaque",
     "Can not add a picture to %s: a picture in its tag is compressed or encrypted, so its type is unknown!"},
    {Msg::err_picture_read, "err_picture_read", "Cannot read the picture %s: %s"},
    {Msg::err_picture_write, "err_picture_write", "Cannot write the picture %s"},
    {Msg::err_picture_scale, "err_picture_scale",
     "Cannot scale the picture %s to %s x %s pixels: a picture needs at least one pixel each way"},
    {Msg::why_colour_layout, "why_colour_layout", "unexpected colour layout"},
    {Msg::why_pixels_end_early, "why_pixels_end_early", "its pixel data ends early"},
    {Msg::why_too_many_pixels, "why_too_many_pixels",
     "it is %s x %s pixels, more than the limit of %s pixels"},
    {Msg::why_too_many_scans, "why_too_many_scans", "it has more than %s scans"},
    {Msg::why_no_pixels, "why_no_pixels", "it has no pixels"},
    {Msg::err_prepare_name, "err_prepare_name", "Only pictures named .jpg or .jpeg can be prepared: %s"},
    {Msg::err_temp_folder, "err_temp_folder", "Could not create a temporary folder in %s"},
    {Msg::err_unknown_option, "err_unknown_option",
     "Unknown option %s. To name a file that begins with \"-\", put \"--\" before the file names."},
    {Msg::err_module, "err_module", "The module %s can not be loaded: %s"},
    {Msg::err_folder_flush, "err_folder_flush",
     "%s holds its new version, but the folder %s could not be flushed to disk, so after a power loss "
     "the name may still lead to the old version"},
    {Msg::cause_locked, "cause_locked", "locked by another program"},
    {Msg::cause_not_a_file, "cause_not_a_file", "not a regular file"},
    {Msg::cause_ended_early, "cause_ended_early", "the file ends early"},
    {Msg::cause_temp_taken, "cause_temp_taken", "another program took the place of the temporary file"},
    {Msg::cause_too_many_tries, "cause_too_many_tries", "every free name for a temporary file is taken"},
    {Msg::err_journal_write, "err_journal_write", "Cannot keep the journal %s"},
    {Msg::err_no_journal, "err_no_journal", "%s is no journal of Sleevit"},
    {Msg::err_journal_damaged, "err_journal_damaged", "The journal %s is damaged: bytes it kept are missing"},
    {Msg::undo_put_back, "undo_put_back", "put back as it was before the run"},
    {Msg::undo_torn_put_back, "undo_torn_put_back",
     "its tag was cut short while it was written; put back as it was before the run"},
    {Msg::undo_as_before, "undo_as_before", "already as it was before the run"},
    {Msg::undo_changed, "undo_changed", "changed since the run, so left as it is"},
    {Msg::undo_missing, "undo_missing", "no longer there"},
    {Msg::mend_new, "mend_new",
     "its tag was cut short while it was written; the new tag written again from the journal"},
    {Msg::mend_old, "mend_old",
     "its tag was cut short while it was written; the old tag written again from the journal"},
});

// Each row sits at the position of its own name, so MessageText(id) can index the table, and the
// last name has the last row.
static_assert([] {
    // With the rows of err_open and err_create swapped, row 0 would hold Id 1, and the build would
    // stop here.
    for (size_t i = 0; i < kMessageDefaults.size(); ++i)
        if (static_cast<size_t>(kMessageDefaults[i].Id) != i) return false;
    return true;
}());
// The loop above sees only rows that exist and would pass if the last one were left out. Here 62 +
// 1 must equal the 63 rows; with 62 rows the build fails, before MessageText could read past the
// end.
static_assert(static_cast<size_t>(Msg::mend_old) + 1 == kMessageDefaults.size());

// The text in use: the built-in English one until a language gives another.
std::string MessageText(Msg id);

// Makes these the texts in use, one per row of kMessageDefaults in its order; every thread takes
// them from its next message on. A list of another length leaves the texts as they were.
void UseMessageTexts(std::vector<std::string> texts);

// The message with each "%s" replaced by the next argument in turn.
std::string Format(Msg id, std::initializer_list<std::string_view> arguments = {});

}  // namespace sleevit
