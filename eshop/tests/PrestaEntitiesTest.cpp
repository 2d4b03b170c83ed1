/*
 * Checks how shop data moves between field trees, XML and requests. TPrestaField trees are filled
 * by hand or from TPrestaXML, a TPrestaEntity holds one tree and pushes it through a connection,
 * and TPrestaBatch handles several entities in one exchange. The entity and batch exchanges run
 * against a FakeShopApi behind a FakeShop, so results can be read from the shop's own records. The
 * last two tests compare fast paths with slower reference paths: the direct body writer with the
 * library's tree, and the direct answer reader with a parsed document.
 */
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "eshop/PrestaEntities.h"
#include "eshop/testing/FakeShopApi.h"

using namespace Zel2Prestashop;
using namespace eshop_test;

TEST(PrestaFields, ValuesAndLanguages) {
    auto d = NewDictionary("");
    // A double is stored as text with two decimals and a point, so 12.5 becomes "12.50" and 22.0
    // becomes "22.00".
    d->Put("price", 12.5);
    EXPECT_EQ(d->GetVar("price")->Value(), "12.50");
    d->Put("rate", 22.0);
    EXPECT_EQ(d->GetVar("rate")->Value(), "22.00");
    // The shop's notation both ways, under the test run's Italian locale too.
    d->Put("wholesale_price", std::string("12.50"));
    EXPECT_DOUBLE_EQ(d->GetVar("wholesale_price")->AsFloat(), 12.5);
    d->Put("wholesale_price", std::string("12,50"));
    // Put stores the text as given; it is AsFloat that refuses the comma. Reading "12,50"
    // leniently could turn it into another price.
    EXPECT_THROW(d->GetVar("wholesale_price")->AsFloat(), zel::SysUtils::Exception);
    d->Put("active", true);
    EXPECT_TRUE(d->GetVar("active")->AsBoolean());
    // An empty string counts as false, and the words are recognised whatever case they are written
    // in here.
    for (const char* no : {"", "0", "FALSE", "No"}) {
        d->Put("active", std::string(no));
        EXPECT_FALSE(d->GetVar("active")->AsBoolean()) << no;
    }
    TPrestaField& name = d->PutDict("name");
    name.PutLoc(1, "uno");
    name.PutLoc(2, "due");
    name.PutLoc(3, "x");
    EXPECT_EQ(name.Values().size(), 3u);
    EXPECT_EQ(name.Values()[2]->Attr("id"), "3");
    // PutAllLoc takes no language id: it overwrites the languages already present, so number 2
    // changes from "due" to "tutti".
    name.PutAllLoc("tutti");
    EXPECT_EQ(d->GetLoc("name", 2), "tutti");
}

// A leaf's value is all the text inside it, however the document spelt it.
TEST(PrestaFields, ALeafReadsAsAllItsText) {
    const TPrestaXML doc = TPrestaXML::Parse(
        "product", "<prestashop><product><a>piano</a><b/><c></c><d>x &amp; y &#233; &lt;</d><e>uno<!-- nota -->due</e>"
                   "<f><![CDATA[<z>]]></f><g>  spazi\n </g><h>pre<![CDATA[mezzo]]>post</h><i><!-- solo --></i></product></prestashop>");
    // A nameless dictionary receives the children of the product element, one field per child in
    // document order.
    TPrestaField f("", true);
    doc.GetField(doc.Root(), f);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "piano"}, {"b", ""}, {"c", ""}, {"d", "x & y \xC3\xA9 <"}, {"e", "unodue"},
        {"f", "<z>"}, {"g", "  spazi\n "}, {"h", "premezzopost"}, {"i", ""}};
    // The loop indexes f by the positions of expected, so a different count must stop the test
    // here.
    ASSERT_EQ(f.Values().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(f.Values()[i]->Name(), expected[i].first);
        // Elements with no content, such as b, c and i, also read as leaves with an empty value;
        // nothing in the XML marks them as containers.
        EXPECT_FALSE(f.Values()[i]->IsDictionary()) << expected[i].first;
        EXPECT_EQ(f.Values()[i]->Value(), expected[i].second) << expected[i].first;
    }
}

TEST(PrestaFields, XmlRoundTripKeepsOrderAndDropsTheShopsLinks) {
    const std::string xml =
        R"(<prestashop xmlns:xlink="http://www.w3.org/1999/xlink"><product><id><![CDATA[7]]></id>)"
        R"(<id_category_default xlink:href="https://s/api/categories/2"><![CDATA[2]]></id_category_default>)"
        R"(<name><language id="1" xlink:href="h"><![CDATA[Sedia]]></language><language id="2"><![CDATA[Chair]]></language></name>)"
        R"(<associations></associations><tag/><tag>b</tag></product></prestashop>)";
    // The first argument names the element expected under the prestashop root. Further down, the
    // same text parsed as "category" is rejected.
    TPrestaXML doc = TPrestaXML::Parse("product", xml);
    auto f = NewDictionary("");
    doc.GetField(doc.Root(), *f);
    EXPECT_EQ(f->GetVar("id_category_default")->Attr("xlink:href"), "https://s/api/categories/2");
    EXPECT_EQ(f->GetLoc("name", 2), "Chair");
    EXPECT_EQ(f->GetAll("tag").size(), 2u);
    // The shop writes an empty container as an empty element.
    TPrestaField* assoc = f->GetDict("associations");
    ASSERT_NE(assoc, nullptr);
    EXPECT_TRUE(assoc->IsDictionary());
    // In the XML two tag elements follow associations, so finding it last shows that GetDict
    // replaced the empty leaf with a list at the end instead of keeping its place. Code that
    // relies on field order has to allow for this.
    EXPECT_EQ(f->Values().back().get(), assoc);

    TPrestaXML out = TPrestaXML::Blank("product");
    out.SetField(out.Root(), *f);
    const std::string text = out.ToString();
    // Links read from the shop stay available in the tree but are not written back, while the id
    // attribute of a language is. CDATA sections come out as plain text.
    EXPECT_EQ(text.find("xlink:href"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(<name><language id="1">Sedia</language><language id="2">Chair</language></name>)"),
              std::string::npos)
        << text;
    EXPECT_LT(text.find("<id>"), text.find("<id_category_default>"));
    EXPECT_THROW(TPrestaXML::Parse("category", xml), zel::SysUtils::EArgumentException);
    try {
        // A null node is reported as a missing field, with the name in the message, instead of
        // being dereferenced.
        doc.GetField(nullptr, "manca");
        FAIL();
    } catch (const zel::SysUtils::EArgumentException& e) {
        EXPECT_EQ(e.Message(), "Field \"manca\" not found.");
    }
}

namespace {

const TestCa& Ca() {
    static TestCa ca;
    return ca;
}

// Member order matters: the server's handler uses api through this, so api is built before the
// server and destroyed after it. The captured this also means that a Shop must stay where it was
// built. conn is assigned in the constructor body, once the server has an address.
struct Shop {
    FakeShopApi api;
    FakeShop server{&Ca(), [this](const HttpRequest& r) { return api.Handle(r); }};
    TPrestaConnection conn;
    Shop() {
        // This is the blank schema that entities of this resource start from. It includes
        // position_in_category, which a push must still leave out.
        api.AddResource("products", "product",
                        "<id/><active/><reference/><price/><position_in_category/><link_rewrite><language id=\"1\"/></link_rewrite>"
                        "<associations><categories><category><id/></category></categories></associations>");
        conn = TPrestaConnection(server.Url(), api.key, {}, "ua");
        conn.CaFile = Ca().CaFile();
    }
};

}  // namespace

TEST(PrestaEntity, PushCreatesOnceThenUpdatesWhatTheFilterFinds) {
    Shop s;
    TPrestaEntity p(s.conn, true, 0, "products", "product");
    p.Fields().Put("reference", "R1");
    p.Fields().Put("price", 10.0);
    p.Fields().Put("position_in_category", 1);
    p.Fields().Put("non_accettato", "x");
    p.Fields().PutDict("link_rewrite").PutLoc(1, "zel17");
    // Push returns true when it created the entity and false when it updated one. After a creation
    // the new id is taken from the shop's answer.
    EXPECT_TRUE(p.Push());
    const int id = p.GetID();
    EXPECT_GT(id, 0);
    // Two fields are dropped for different reasons: position_in_category is in the schema but is
    // not sent, and non_accettato is not in the schema at all.
    const std::string sent = s.server.Requests().back().body;
    EXPECT_EQ(sent.find("position_in_category"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("non_accettato"), std::string::npos) << sent;

    // A new entity whose filter finds the product updates it instead of creating a second one.
    TPrestaEntity again(s.conn, true, 0, "products", "product");
    // The entity starts with id 0, so the filter is its only link to the stored product. The push
    // finds it, takes over its id and changes the price, and the count stays at 1.
    again.Filter().push_back(TPrestaRESTParam::Filter("link_rewrite", "zel17"));
    again.Fields().Put("price", 12.5);
    EXPECT_FALSE(again.Push());
    EXPECT_EQ(again.GetID(), id);
    EXPECT_EQ(s.api.Count("products"), 1u);
    EXPECT_EQ(s.api.Field("products", id, "price"), "12.50");

    TPrestaEntity missing(s.conn, true, 0, "products", "product");
    missing.Filter().push_back(TPrestaRESTParam::Filter("link_rewrite", "zel99"));
    const auto before = s.server.Requests().size();
    // With no id and a filter that finds nothing, Remove does a single GET and returns false
    // without sending a DELETE.
    EXPECT_FALSE(missing.Remove());
    EXPECT_EQ(s.server.Requests().back().method, "GET");
    EXPECT_EQ(s.server.Requests().size(), before + 1);
    EXPECT_TRUE(again.Remove());
    EXPECT_EQ(s.api.Count("products"), 0u);
}

TEST(PrestaBatch, PutsTheKnownPostsTheNewAndChecksTheAnswer) {
    Shop s;
    const int existing = s.api.Add("products", "<reference>A</reference><price>1.00</price>");
    TPrestaEntityList list;
    // An id above 0 marks an entity the shop already has; the two with id 0 are new. One Push has
    // to split the list between updating and creating.
    list.push_back(std::make_unique<TPrestaEntity>(s.conn, true, existing, "products", "product"));
    list.push_back(std::make_unique<TPrestaEntity>(s.conn, true, 0, "products", "product"));
    list.push_back(std::make_unique<TPrestaEntity>(s.conn, true, 0, "products", "product"));
    list[0]->Fields().Put("price", 2.0);
    list[1]->Fields().Put("reference", "B");
    list[2]->Fields().Put("reference", "C");
    TPrestaBatch::Push(s.conn, list);
    EXPECT_EQ(s.api.Count("products"), 3u);
    // Increasing ids along the list show that the answers were matched to the new entities in the
    // order they were sent.
    EXPECT_GT(list[1]->GetID(), existing);
    EXPECT_GT(list[2]->GetID(), list[1]->GetID());
    EXPECT_EQ(s.api.Field("products", existing, "price"), "2.00");

    // The brackets with a bar are the webservice's notation for either value, so product A is left
    // out.
    auto pulled = TPrestaBatch::Pull(s.conn, "products", {TPrestaRESTParam::Filter("reference", "[B|C]")});
    ASSERT_EQ(pulled.size(), 2u);
    EXPECT_EQ(pulled[0]->Fields().GetVar("reference")->Value(), "B");

    // From here the fake shop answers a batch on products with too few elements, one instead of
    // two. The count has to be checked before any answer is loaded, otherwise ids could end up on
    // the wrong entities.
    s.api.shortBatchFor = "products";
    TPrestaEntityList more;
    more.push_back(std::make_unique<TPrestaEntity>(s.conn, true, 0, "products", "product"));
    more.push_back(std::make_unique<TPrestaEntity>(s.conn, true, 0, "products", "product"));
    try {
        TPrestaBatch::Push(s.conn, more);
        FAIL();
    } catch (const EPrestaException& e) {
        EXPECT_EQ(e.Message(), "Batch: Ottenute 1 risposte per products, previste 2.");
        EXPECT_EQ(more[0]->GetID(), 0) << "nothing is loaded from a short answer";
    }
}

namespace {

// Everything a field tree holds, unambiguously, to compare two readings.
std::string Dump(const TPrestaField& f) {
    // Braces mark a dictionary and parentheses a leaf, and each value is preceded by its length so
    // that its content cannot be mistaken for structure. A leaf a holding "xy" with id="3" gives
    // (a id=1:3 2:xy).
    std::string s = (f.IsDictionary() ? "{" : "(") + f.Name();
    for (const auto& [k, v] : f.Attrs()) s += " " + k + "=" + std::to_string(v.size()) + ":" + v;
    s += " " + std::to_string(f.Value().size()) + ":" + f.Value();
    if (!f.IsDictionary()) return s + ")";
    for (const auto& c : f.Values()) s += Dump(*c);
    return s + "}";
}

// An entity made from the blank schema given, as the shop would answer it.
TPrestaEntityPtr FromBlank(TPrestaConnection& conn, const std::string& blank) {
    (*conn.CacheBlanks)["products"] =
        "<prestashop xmlns:xlink=\"http://www.w3.org/1999/xlink\"><product>" + blank + "</product></prestashop>";
    // With the schema already in the cache, no request is needed to learn it, so the callers can
    // pass a default-constructed connection that has no shop behind it.
    return std::make_unique<TPrestaEntity>(conn, true, 0, "products", "product");
}

}  // namespace

// The request body written straight from the fields is, byte for byte, the one
// the library writes from the tree; what the direct writer does not take on
// is left to the library whole.
TEST(PrestaBatch, TheBodyIsTheLibrarysByteForByte) {
    const std::string productBlank =
        "<id/><id_category_default/><reference/><price/><active/><name><language id=\"1\"/><language id=\"2\"/></name>"
        "<link_rewrite><language id=\"1\"/></link_rewrite><description><language id=\"1\"/></description>"
        "<associations><categories/><stock_availables/></associations>";
    // The flag direct says whether AppendXml is expected to write the entity itself or to refuse
    // it and leave the work to the tree.
    struct Case {
        const char* what;
        std::string blank;
        std::function<void(TPrestaEntity&)> fill;
        bool direct;
    };
    const std::vector<Case> cases = {
        {"a product as the cycle fills it", productBlank,
         [](TPrestaEntity& p) {
             // The last field set here is absent from the blank, so this case also covers dropping
             // a field the shop does not accept.
             p.Fields().Put("reference", "A1");
             p.Fields().Put("price", 12.5);
             p.Fields().Put("active", 1);
             p.Fields().PutDict("name").PutLoc(1, "Sedia");
             p.Fields().PutDict("name").PutLoc(2, "Chair");
             p.Fields().PutDict("link_rewrite").PutAllLoc("zel1");
             p.Fields().PutDict("associations").PutDict("categories").Append("category").Put("id", 2);
             p.Fields().Put("non_nel_modello", "x");
         },
         true},
        {"escapes in text and attributes",
         "<reference/><name><language id=\"1\"/></name><note a=\"&lt;q&gt;&amp;&quot;'&#13;&#10;&#9;\"/>",
         [](TPrestaEntity& p) {
             // Text and attributes have different escaping rules: quotes, tabs and line feeds
             // matter in an attribute, while ]]> may not stand bare in text. In the next line
             // &amp; is literal text, so its ampersand has to be escaped again.
             p.Fields().Put("reference", "a<b>&c\"d'e\r\nf\tg]]>h");
             p.Fields().PutDict("name").PutLoc(1, "&amp; <![CDATA[x]]>");
             p.Fields().PutDict("name").Attr("b", "<q>&\"'\r\n\t");
         },
         true},
        {"non-ASCII text", productBlank,
         [](TPrestaEntity& p) {
             // The characters take two, three and four bytes in UTF-8, so each multi-byte length
             // goes through the writer.
             p.Fields().PutDict("name").PutAllLoc("Caff\xC3\xA8 \xE2\x82\xAC 5 \xF0\x9F\x98\x80 \xC3\xA7");
             p.Fields().PutDict("description").PutLoc(1, "<p>Qualit\xC3\xA0</p>");
         },
         true},
        {"empty and missing fields, the id of an entity known to the shop", productBlank,
         [](TPrestaEntity& p) {
             // A field that was removed and one that is present but empty are different inputs,
             // and both writers must treat each of them alike.
             p.Fields().Remove("reference");
             p.Fields().Remove("associations");
             p.Fields().Put("price", std::string());
         },
         true},
        {"a blank without id, repeated names, the shop's links and prefixed attributes",
         "<tag/><tag/><extra xlink:href=\"https://s/api/x\" xml:lang=\"it\" z=\"1\"><a/></extra><empty/>"
         "<associations></associations>",
         [](TPrestaEntity& p) {
             // Clearing the values loaded from the blank puts the order and number of fields under
             // the test's control: two tag fields meet two blank elements, while two extra fields
             // meet only one.
             p.Fields().Values().clear();
             p.Fields().Append("tag", "uno");
             p.Fields().Append("tag", "due");
             p.Fields().Append("extra").Attr("b", "2").Attr("xmlns:xlink", "http://www.w3.org/1999/xlink").Append("c", "3");
             p.Fields().Append("extra").Attr("z", "9").Append("d", "4");
             // The shop's empty container, a blank leaf, becomes a list at the end.
             p.Fields().Append("associations").Append("images").Append("image").Put("id", 5);
         },
         true},
        {"a control character", productBlank, [](TPrestaEntity& p) { p.Fields().Put("reference", "a\x01z"); }, false},
        {"text that is not UTF-8", productBlank, [](TPrestaEntity& p) { p.Fields().Put("reference", "caff\xE8"); }, false},
        {"non-ASCII in an attribute", productBlank,
         [](TPrestaEntity& p) { p.Fields().PutDict("name").Attr("nota", "\xC3\xA8"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new connection for each case keeps one case's cached schema away from the next.
        TPrestaConnection conn;
        auto e = FromBlank(conn, c.blank);
        c.fill(*e);
        // Cloned after filling, so it carries the same fields under id 42. The pair covers a new
        // and a known entity in one body.
        auto known = e->Clone(42);
        std::string direct;
        EXPECT_EQ(e->AppendXml(direct), c.direct);
        // Both calls append to the same string. In a refused case it must still be empty
        // afterwards, because a half-written entity would corrupt the body being built.
        EXPECT_EQ(known->AppendXml(direct), c.direct);
        if (!c.direct) {
            EXPECT_EQ(direct, "") << "a refusal leaves nothing behind";
        }
        const std::vector<const TPrestaEntity*> both = {e.get(), known.get()};
        // This must hold for the refused cases too, since Body then falls back to the tree.
        EXPECT_EQ(TPrestaBatch::Body(both), TPrestaBatch::BodyThroughTree(both));
        EXPECT_EQ(TPrestaBatch::Body({e.get()}), e->BuildXML().ToString()) << "the body of one push";
    }
    // A field the blank holds as the other kind fails as building the tree does.
    for (const auto& [blank, field, dictionary, message] :
         std::vector<std::tuple<std::string, std::string, bool, std::string>>{
             {productBlank, "name", false, "Il campo \"name\" non è un valore semplice."},
             {"<tags>abc</tags>", "tags", true, "Il campo \"tags\" non è un elenco."}}) {
        TPrestaConnection conn;
        auto e = FromBlank(conn, blank);
        // The field loaded from the blank goes first, so that the one of the other kind takes its
        // place. Append without a value makes a list and with a value a leaf: name, a list in the
        // blank, becomes a leaf, and tags goes the other way.
        e->Fields().Remove(field);
        if (dictionary) e->Fields().Append(field);
        else e->Fields().Append(field, "x");
        // Both functions must fail with the same message, so a caller cannot tell which path was
        // taken. ADD_FAILURE does not leave the test, so the second one is still tried after a
        // failure in the first.
        for (auto body : {&TPrestaBatch::Body, &TPrestaBatch::BodyThroughTree}) {
            try {
                body({e.get()});
                ADD_FAILURE() << field;
            } catch (const zel::SysUtils::Exception& x) {
                EXPECT_EQ(x.Message(), message);
            }
        }
    }
}

// An answer read without the document gives the fields and the errors that
// reading its document gives.
TEST(PrestaBatch, AnAnswerReadsAsItsDocument) {
    // No expected result is listed, since it is computed from the parsed document. The inputs
    // include references that must be decoded only once: &#38;#38; in an attribute yields the text
    // &#38; and not a lone ampersand.
    const std::vector<std::pair<const char*, std::string>> answers = {
        {"two products",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<prestashop xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
         "<product>\n\t<id><![CDATA[7]]></id>\n\t<price>12.50</price><name><language id=\"1\" xlink:href=\"https://s/l/1\">"
         "<![CDATA[Sedia]]></language><language id=\"2\"></language></name><associations><categories nodeType=\"category\">"
         "<category xlink:href=\"https://s/c/2\"><id><![CDATA[2]]></id></category></categories><images/></associations>"
         "</product><product><id>8</id></product></prestashop>\r\n<!-- https://s/api/products -->"},
        {"text in every form",
         "<prestashop><p><a>x &amp; y &#233; &lt;&gt; &quot;</a><b>uno<!-- nota -->due<?pi x?>tre</b><c>  \n </c>"
         "<d>pre<![CDATA[<mezzo>]]>post</d><e a=\"1 &amp; 2 &lt; &#38;#38; &#x26;\t\" b='&quot;'/><f>testo<g/>perso</f>"
         "<h><!-- solo --></h><x:i xmlns:x=\"urn:x\" x:k=\"v\" y:k=\"w\">ns</x:i></p>  <q/>\n</prestashop>"},
        {"another root", "<errors><error><code>3</code></error></errors>"},
        {"an empty list", "<prestashop/>"},
        {"not closed", "<prestashop><product><id>1</id></product>"},
        {"crossed tags", "<prestashop><product><id>1</product></id></prestashop>"},
        {"an undefined entity", "<prestashop><product><id>&nbsp;</id></product></prestashop>"},
        {"a DTD", "<!DOCTYPE prestashop [<!ENTITY a \"b\">]><prestashop><product><id>&a;</id></product></prestashop>"},
        {"empty", "\r\n<!-- https://s/api/products -->"},
        {"not UTF-8", "<prestashop><product><id>caff\xE8</id></product></prestashop>"},
    };
    for (const auto& [what, text] : answers) {
        SCOPED_TRACE(what);
        std::string expected, got;
        try {
            // The reference path: parse the whole document, then read each child of the root into
            // its own nameless dictionary.
            zel::xml::XmlDocument doc = zel::xml::ParseOutsideXml(text, "products.xml");
            xmlNode* top = xmlDocGetRootElement(doc.get());
            expected = "root " + std::string(reinterpret_cast<const char*>(top->name)) + "\n";
            for (xmlNode* c = top->children; c; c = c->next) {
                // White space and comments between the products are nodes as well and are not
                // entities.
                if (c->type != XML_ELEMENT_NODE) continue;
                TPrestaField f("", true);
                TPrestaXML::ReadFields(c, f);
                expected += Dump(f) + "\n";
            }
        } catch (const zel::xml::XmlError& e) {
            // Assigning instead of appending discards any part already collected. Both the error's
            // kind and its text are kept, so the direct reader has to fail for the same reason and
            // not merely fail.
            expected = "error " + std::to_string(static_cast<int>(e.What())) + " " + e.what();
        }
        // A separate try block lets the direct reader run even when the reference path threw. If
        // only one of them fails, the strings begin with "error" and "root" and cannot match.
        try {
            // The same file name is passed to both readers, so that an error text mentioning it
            // cannot cause a difference.
            const TPrestaXML::TAnswer answer = TPrestaXML::ReadAnswer(text, "products.xml");
            got = "root " + answer.Root + "\n";
            for (const auto& f : answer.Elements) got += Dump(*f) + "\n";
        } catch (const zel::xml::XmlError& e) {
            got = "error " + std::to_string(static_cast<int>(e.What())) + " " + e.what();
        }
        EXPECT_EQ(got, expected);
    }
}
