// What the import tests share: importing bytes under a file name that must succeed, and
// the chapters of an outline as one line ("title@offset|...") to compare.
#ifndef NARRIX_TESTS_UNIT_IMPORTTESTSUPPORT_H
#define NARRIX_TESTS_UNIT_IMPORTTESTSUPPORT_H

#include <string>

#include <gtest/gtest.h>

#include "import/DocumentImporter.h"

inline ImportedDocument Import(const std::string& name, const std::string& bytes)
{
    ImportedDocument doc;
    ImportFailure failure;
    EXPECT_TRUE(DocumentImporter::ImportBytes(name, bytes.data(), bytes.size(), &doc, &failure))
        << name << ": " << failure.reason;
    return doc;
}

inline std::string Titles(const BookOutline& outline)
{
    std::string s;
    for (const BookChapter& c : outline.chapters)
        s += (s.empty() ? "" : "|") + c.title + "@" + std::to_string(c.offset);
    return s;
}

#endif
