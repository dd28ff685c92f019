#pragma once

#include <QByteArray>

#include <memory>

// Whether an XML member is well-formed, fed a piece at a time as it is unpacked, without
// building its text: the damage check parses every XML member of every backup, and for
// that the stream parser of the text readers costs more than unpacking. It accepts what the
// text readers accept of outside XML: no document type declaration (so no entity is declared,
// expanded or fetched), no undeclared entity, a bounded nesting depth. One check serves
// member after member.
class KXmlCheck
{
public:
    KXmlCheck();
    ~KXmlCheck();
    KXmlCheck(const KXmlCheck&) = delete;
    KXmlCheck& operator=(const KXmlCheck&) = delete;

    // Starts a member.
    void begin();
    void feed(const char* bytes, int size);
    // Ends the member; true when all of it was well-formed.
    bool finish();

    // The same for one member held whole.
    bool check(const QByteArray& xml);

    // Told of every element that starts: its name and its attributes as name, value, ...,
    // null, all in UTF-8, valid during the call only.
    using StartElement = void (*)(void* context, const char* name, const char** attributes);
    void setStartElement(StartElement handler, void* context);

    struct Private;

private:
    std::unique_ptr<Private> d;
};
