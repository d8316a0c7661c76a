// The XML parser's pages kept per thread: a thread's next parse takes the
// page its last document gave back, wherever that document was freed; other
// blocks go to the allocator, and an ended thread keeps nothing.
#include "xml_pages.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <memory>
#include <string>
#include <thread>

using namespace qsv;

namespace {

// Installs the routing and sets the parser's own routines back afterwards
// (process-wide state).
class XmlPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_allocate = pugi::get_memory_allocation_function();
        m_deallocate = pugi::get_memory_deallocation_function();
        KeepXmlPagesPerThread();
    }
    void TearDown() override { pugi::set_memory_management_functions(m_allocate, m_deallocate); }

    // A request-sized body, parsed whole; its item's type read back.
    static std::string ParseItemType(pugi::xml_document &doc)
    {
        const char text[] = "<request version=\"1\"><record><item type=\"RT_SIGNAL\" detail=\"false\"/></record>"
                            "</request>";
        if (!doc.load_string(text))
            return "unparsed";
        return doc.child("request").child("record").child("item").attribute("type").value();
    }

private:
    pugi::allocation_function m_allocate = nullptr;
    pugi::deallocation_function m_deallocate = nullptr;
};

template <class F> void OnThread(F f)
{
    std::thread t(f);
    t.join();
}

} // namespace

TEST_F(XmlPages, AThreadsNextParseTakesThePageItsLastDocumentGaveBack)
{
    OnThread([] {
        {
            pugi::xml_document first;
            EXPECT_EQ(ParseItemType(first), "RT_SIGNAL");
        }
        const std::uint64_t before = XmlPagesReused();
        pugi::xml_document second;
        EXPECT_EQ(ParseItemType(second), "RT_SIGNAL");
        EXPECT_EQ(XmlPagesReused(), before + 1);
    });
}

TEST_F(XmlPages, ADocumentFreedOnAnotherThreadServesThatThread)
{
    auto doc = std::make_unique<pugi::xml_document>();
    OnThread([&] { EXPECT_EQ(ParseItemType(*doc), "RT_SIGNAL"); });
    OnThread([&] {
        doc.reset();
        const std::uint64_t before = XmlPagesReused();
        pugi::xml_document again;
        EXPECT_EQ(ParseItemType(again), "RT_SIGNAL");
        EXPECT_EQ(XmlPagesReused(), before + 1);
    });
}

TEST_F(XmlPages, ADocumentLargerThanAPageParsesWhole)
{
    OnThread([] {
        std::string text = "<list>";
        for (int i = 0; i < 5000; ++i)
            text += "<item oid=\"RT_SIGNAL." + std::to_string(i) + "\"/>";
        text += "</list>";
        for (int round = 0; round < 2; ++round) {
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_string(text.c_str()));
            int items = 0;
            for (pugi::xml_node n : doc.child("list").children("item")) {
                EXPECT_EQ(std::string(n.attribute("oid").value()), "RT_SIGNAL." + std::to_string(items));
                ++items;
            }
            EXPECT_EQ(items, 5000);
        }
    });
}

TEST_F(XmlPages, AnEndedThreadKeepsNoPage)
{
    const std::int64_t before = XmlPagesKept();
    OnThread([] {
        // A document that lives until the thread's exit, made before the
        // thread kept any page: it is freed after the keeping was given back.
        static thread_local pugi::xml_document lasting;
        EXPECT_EQ(ParseItemType(lasting), "RT_SIGNAL");
        pugi::xml_document passing;
        EXPECT_EQ(ParseItemType(passing), "RT_SIGNAL");
    });
    EXPECT_EQ(XmlPagesKept(), before);
}
