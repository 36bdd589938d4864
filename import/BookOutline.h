// BookOutline: what an import knows of a text besides the text itself — the book's
// title and author, and where its chapters begin. The window keeps it beside an
// imported text so that an export can name its files and split the text by chapter.
// The offsets are those of the text as imported: edits made afterwards do not move them
// (a chapter's title, which begins its first line, finds it again).
#ifndef NARRIX_IMPORT_BOOKOUTLINE_H
#define NARRIX_IMPORT_BOOKOUTLINE_H

#include <cstddef>
#include <string>
#include <vector>

struct BookChapter {
    // Where the chapter begins: a count of characters (Unicode code points, as the editor
    // counts positions) from the start of the text, always at the start of a line.
    size_t offset = 0;
    // The chapter's title, one line of UTF-8 (the first line of its text when the file
    // names none).
    std::string title;
};

struct BookOutline {
    // UTF-8; empty when the file does not say.
    std::string title, author;
    // In the order of the text, offsets increasing. Empty when the file has no chapters
    // (plain text, PDF) or only one level of structure that is not worth splitting by.
    std::vector<BookChapter> chapters;
};

#endif
