#include "preview/kxmlcheck.h"

#include "preview/kpreviewlimits.h"
#include "preview/kxmlwalker.h"

#include <expat.h>

#include <QRandomGenerator>

namespace {

// The parser's hash tables keep names; a salt no document can guess keeps crafted names
// from colliding. Drawn once: drawing per member would cost a system call each.
unsigned long hashSalt()
{
    static const unsigned long salt = (unsigned long)(QRandomGenerator::system()->generate64()) | 1;
    return salt;
}

} // namespace

struct KXmlCheck::Private
{
    XML_Parser parser = nullptr;
    int depth = 0;
    int maxDepth = 0;
    bool refused = false;
    bool failed = false;
    bool started = false;
    // An encoding the parser does not know (it knows UTF-8, UTF-16, Latin-1 and ASCII):
    // the member is kept and handed to the text readers' parser, which knows them all.
    bool otherEncoding = false;
    QByteArray kept;
    KXmlCheck::StartElement startElement = nullptr;
    void* context = nullptr;

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto* d = static_cast<Private*>(data);
        if (++d->depth > d->maxDepth)
            d->refuse();
        else if (d->startElement)
            d->startElement(d->context, name, attributes);
    }
    static void XMLCALL onEnd(void* data, const XML_Char*)
    {
        --static_cast<Private*>(data)->depth;
    }
    static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Private*>(data)->refuse();
    }
    void refuse()
    {
        refused = true;
        XML_StopParser(parser, XML_FALSE);
    }
};

KXmlCheck::KXmlCheck() : d(std::make_unique<Private>())
{
    d->parser = XML_ParserCreate(nullptr);
}

KXmlCheck::~KXmlCheck()
{
    if (d->parser)
        XML_ParserFree(d->parser);
}

void KXmlCheck::begin()
{
    d->depth = 0;
    d->maxDepth = KPreviewLimits::current().xmlDepth;
    d->refused = false;
    d->failed = !d->parser;
    d->started = false;
    d->otherEncoding = false;
    d->kept.clear();
    if (!d->parser)
        return;
    // A reset parser has no handlers and no salt of its own.
    XML_ParserReset(d->parser, nullptr);
    XML_SetHashSalt(d->parser, hashSalt());
    XML_SetUserData(d->parser, d.get());
    XML_SetElementHandler(d->parser, &Private::onStart, &Private::onEnd);
    XML_SetStartDoctypeDeclHandler(d->parser, &Private::onDoctype);
    XML_SetParamEntityParsing(d->parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

void KXmlCheck::feed(const char* bytes, int size)
{
    if (d->otherEncoding) {
        d->kept.append(bytes, size);
        return;
    }
    if (d->failed || d->refused || size <= 0)
        return;
    const bool first = !d->started;
    d->started = true;
    if (XML_Parse(d->parser, bytes, size, XML_FALSE) == XML_STATUS_OK)
        return;
    if (first && !d->refused && XML_GetErrorCode(d->parser) == XML_ERROR_UNKNOWN_ENCODING) {
        d->otherEncoding = true;
        d->kept = QByteArray(bytes, size);
        return;
    }
    d->failed = true;
}

bool KXmlCheck::finish()
{
    if (d->otherEncoding) {
        KXmlWalker walker(d->kept);
        d->kept.clear();
        return walker.checkToEnd();
    }
    if (d->failed || d->refused)
        return false;
    return XML_Parse(d->parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK && !d->refused;
}

void KXmlCheck::setStartElement(StartElement handler, void* context)
{
    d->startElement = handler;
    d->context = context;
}

bool KXmlCheck::check(const QByteArray& xml)
{
    begin();
    feed(xml.constData(), xml.size());
    return finish();
}
