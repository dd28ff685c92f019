#pragma once

#include <initializer_list>

// The demo's sample documents: which backups each has (days before today, backups that
// day), and what its backups hold. savrix-samplegen makes one real document per backup at
// build time; samplebackups writes them under backup names.
namespace sampledocuments {

enum Content { WordText, Sheet, Slides, OpenText, Pdf };

struct Day
{
    int daysAgo;
    int backups;
};

struct Document
{
    const char* base;
    const char* docExt;
    const char* backupExt;
    Content content;
    std::initializer_list<Day> days;
    int damagedVersion = -1; // this backup (0: the oldest) is cut short
};

// Recent days are busy, older ones sparse, and some lie beyond a 30-day retention.
constexpr Document kDocuments[] = {
    {"Quarterly report", "docx", "ovix", WordText, {{0, 3}, {2, 1}, {9, 2}, {41, 1}}},
    {"Team offsite plan", "docx", "ovix", WordText, {{1, 2}, {15, 1}}},
    {"Meeting notes", "odt", "ovix", OpenText, {{0, 1}, {6, 1}, {13, 1}, {20, 1}, {27, 1}}},
    {"Release notes v2.1", "pdf", "ovix", Pdf, {{4, 2}}},
    {"Cover letter", "doc", "ovix", WordText, {{58, 1}}},
    {"Thesis draft", "docm", "ovix", WordText, {{33, 4}, {34, 2}, {70, 1}}},
    {"Budget 2026", "xlsx", "grix", Sheet, {{0, 2}, {3, 1}, {30, 1}}, 2},
    {"Sales figures Q3", "xlsx", "grix", Sheet, {{8, 3}, {45, 1}}},
    {"Expense claims", "xls", "grix", Sheet, {{12, 1}, {95, 1}}},
    {"Inventory", "xlsm", "grix", Sheet, {{22, 2}}},
    {"Product launch", "pptx", "pptx", Slides, {{1, 4}, {5, 1}}},
    {"Onboarding deck", "ppt", "pptx", Slides, {{18, 1}, {64, 2}}},
    {"Board review", "pptx", "pptx", Slides, {{10, 2}, {87, 1}}},
};

inline int backupCount(const Document& d)
{
    int n = 0;
    for (const Day& day : d.days)
        n += day.backups;
    return n;
}

}
