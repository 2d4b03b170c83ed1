/*
 * Fixes the texts and structure of the exception types: how ExceptionToString renders names, stack
 * traces and chained causes, how TRException holds and raises an exception, and how EAggregate and
 * EZelPublicException build their messages. Small classes declared first supply the special cases,
 * such as a type with its own text or a fixed stack trace. Where identity matters the tests
 * compare Object() pointers, so an equal-looking copy would fail. The expected texts are exact,
 * including blanks and line breaks.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "libs/foundation/core/ZelXDK.Exceptions.h"

using namespace ZelXDK::Exceptions;
namespace SU = ZelXDK::SysUtils;

namespace ZelXDK::Process {
// Declared inside a ZelXDK namespace because the rendering shows such a class by its bare name,
// without a unit.
class EProcessException : public EZelException {
public:
    using EZelException::EZelException;
};
}  // namespace ZelXDK::Process

namespace {

// The text from the serializable interface replaces the whole rendering, including the bracketed
// class name.
class ESerialized : public EZelException, public IZelSerializableException {
public:
    using EZelException::EZelException;
    std::string ToString() const override { return "own text"; }
};

// Returns a fixed trace ending in a line break, which makes the indentation at the very end
// visible to the test.
class ETraced : public SU::Exception {
public:
    using SU::Exception::Exception;
    std::string StackTrace() const override { return "at a\nat b\n"; }
};

}  // namespace

TEST(ExceptionToString, NamesFoundationBarePlatformQualified) {
    // make_exception_ptr keeps the static type it is given, so each row carries a known class. The
    // last two rows cover a thrown value that is no exception object, which has a type name but no
    // message, and a null pointer.
    struct Case {
        std::exception_ptr ex;
        std::string text;
    } cases[] = {
        {std::make_exception_ptr(ZelXDK::Process::EProcessException("x")), "[EProcessException] x"},
        {std::make_exception_ptr(SU::EArgumentException("x")), "[zel.SysUtils\\EArgumentException] x"},
        {std::make_exception_ptr(std::runtime_error("x")), "[std\\runtime_error] x"},
        {std::make_exception_ptr(ESerialized("x")), "own text"},
        {std::make_exception_ptr(42), "[int] "},
        {nullptr, "(Eccezione non assegnata)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExceptionToString(c.ex), c.text);
}

TEST(ExceptionToString, StackTraceIndentedTwoBlanks) {
    ETraced ex("m");
    // The two blanks follow the message and each line break inside the trace, so "at a" itself
    // starts its line. The unit name is asked of the object because the class sits in an unnamed
    // namespace.
    EXPECT_EQ(ExceptionToString(ex), "[" + ex.UnitName() + "\\ETraced] m  \nat a\n  at b\n  ");
}

TEST(ExceptionToString, ThreeLevelsOfCausesIndentThreeBlanksPerLevel) {
    std::exception_ptr outer;
    // Each cause must be captured inside its handler, since std::current_exception returns null
    // once no exception is being handled. The innermost "c" becomes the cause of "b", and "b" the
    // cause of "a".
    try {
        try {
            try {
                throw EZelException("c");
            } catch (...) {
                throw EZelException("b", std::current_exception());
            }
        } catch (...) {
            throw EZelException("a\nline2", std::current_exception());
        }
    } catch (...) {
        outer = std::current_exception();
    }
    // The handlers have ended: the causes live on through the pointer.
    EXPECT_EQ(ExceptionToString(outer),
              "[EZelException] a\nline2\n-> Causata da: [EZelException] b\n   -> Causata da: [EZelException] c");
    // With false the causes are left out, while the line break inside the message stays.
    EXPECT_EQ(ExceptionToString(outer, false), "[EZelException] a\nline2");
}

TEST(TRExceptionTest, EmptyRecordRendersAndDoesNotRaise) {
    TRException r;
    EXPECT_FALSE(r.IsAssigned());
    EXPECT_EQ(r.ToString(), "(Eccezione non assegnata)");
    EXPECT_NO_THROW(r.TryRaise());
    EXPECT_EQ(r.ClassName(), "");
}

TEST(TRExceptionTest, CopiesShareTheObjectAndRaiseIt) {
    auto r = TRException::Create(ZelXDK::Process::EProcessException("p"));
    TRException copy = r;
    EXPECT_EQ(r.Object(), copy.Object());
    EXPECT_EQ(r.ClassName(), "EProcessException");
    EXPECT_TRUE(r.Is<EZelException>());
    // Raising through the copy must throw the original derived class, not a base to which it was
    // reduced.
    EXPECT_THROW(copy.TryRaise(), ZelXDK::Process::EProcessException);
}

TEST(EAggregateTest, Messages) {
    auto a = TRException::Create(EZelException("a"));
    auto b = TRException::Create(EZelException("b"));
    // One entry gives the single-line form; two or more give the numbered list with separators.
    EXPECT_EQ(EAggregate(a).Message(), "Eccezione aggregata: [EZelException] a");
    EXPECT_EQ(EAggregate({a, b}).Message(),
              "Si sono verificate eccezioni multiple:\n----\n#1: [EZelException] a\n----\n#2: [EZelException] b\n");
    // An unassigned record still counts as an entry, so this list is not empty and is rendered
    // with the placeholder text.
    EXPECT_EQ(EAggregate(std::vector<TRException>{TRException()}).Message(),
              "Eccezione aggregata: (Eccezione non assegnata)");
}

TEST(EAggregateTest, EmptyListIsAnArgumentError) {
    try {
        // Here the list has no entries at all, which the constructor refuses.
        EAggregate agg(std::vector<TRException>{});
        FAIL();
    } catch (const SU::EArgumentException& e) {
        EXPECT_STREQ(e.what(), "Non è possibile aggregare un insieme vuoto di eccezioni.");
    }
}

TEST(EAggregateTest, AppendingForms) {
    auto a = TRException::Create(EZelException("a"));
    auto b = TRException::Create(EZelException("b"));
    EAggregate first(a);
    // The entries of the existing aggregate come first and the new one is appended, so 1 + 1 gives
    // 2; a null aggregate contributes nothing and leaves 1.
    EXPECT_EQ(EAggregate(&first, b).Inner().size(), 2u);
    EXPECT_EQ(EAggregate(nullptr, b).Inner().size(), 1u);
    EXPECT_EQ(EAggregate(std::vector<TRException>{a}, b).Inner()[1].Object(), b.Object());
    auto list = std::make_shared<ZelXDK::Collections::TIList<TRException>>(std::vector<TRException>{a});
    std::shared_ptr<const ZelXDK::Collections::IReadOnlyList<TRException>> ro = list;
    EXPECT_EQ(EAggregate(ro, b).Inner().size(), 2u);
    EXPECT_EQ(EAggregate(ro).Inner().size(), 1u);
    // decltype(ro)() is a null list pointer, which is treated like an empty list when there is
    // something to append.
    EXPECT_EQ(EAggregate(decltype(ro)(), b).Inner().size(), 1u);
}

TEST(EAggregateTest, SimplifyAndFlattenOpenNestedAggregates) {
    auto a = TRException::Create(EZelException("a"));
    auto b = TRException::Create(EZelException("b"));
    auto c = TRException::Create(EZelException("c"));
    // Nests {a, unassigned, b} inside an outer aggregate with c. Both operations must open the
    // inner one, drop the unassigned record and keep the order a, b, c.
    auto inner = TRException::Create(EAggregate({a, TRException(), b}));
    EAggregate outer({inner, c});

    for (auto result : {outer.Simplify(), outer.Flatten()}) {
        auto* agg = result.As<EAggregate>();
        ASSERT_NE(agg, nullptr);
        ASSERT_EQ(agg->Inner().size(), 3u);
        EXPECT_EQ(agg->Inner()[0].Object(), a.Object());
        EXPECT_EQ(agg->Inner()[1].Object(), b.Object());
        EXPECT_EQ(agg->Inner()[2].Object(), c.Object());
    }
    // Only one real exception remains after opening. Simplify returns that exception itself,
    // whereas Flatten keeps an aggregate around it.
    EAggregate single({TRException(), TRException::Create(EAggregate(a))});
    EXPECT_EQ(single.Simplify().Object(), a.Object());
    EXPECT_TRUE(single.Flatten().Is<EAggregate>());

    // With nothing but unassigned records inside, both operations return an unassigned record
    // instead of an aggregate without entries.
    EAggregate empty({TRException(), TRException()});
    EXPECT_FALSE(empty.Simplify().IsAssigned());
    EXPECT_FALSE(empty.Flatten().IsAssigned());
}

TEST(EZelPublicExceptionTest, PublicAndTechnicalMessages) {
    EZelPublicException both("pub");
    EXPECT_EQ(both.Message(), "pub");
    EXPECT_EQ(both.GetPublicMessage(), "pub");
    // Without a public message only the technical text exists, and GetPublicMessage reports its
    // absence instead of falling back to that text.
    EZelPublicException none(std::nullopt, "tech");
    EXPECT_EQ(none.Message(), "tech");
    EXPECT_FALSE(none.GetPublicMessage().has_value());
    // The setter returns the exception, so the call can be chained.
    EXPECT_EQ(none.SetPublicMessage("p2").GetPublicMessage(), "p2");
}

TEST(AbortTest, AbortIsDistinctFromEveryFailure) {
    struct Case {
        std::exception_ptr ex;
        bool abort;
    } cases[] = {
        {std::make_exception_ptr(SU::EAbort()), true},
        {std::make_exception_ptr(EZelAbort("x")), true},
        {std::make_exception_ptr(EZelException("x")), false},
        {std::make_exception_ptr(SU::EInvalidOperation("x")), false},
        {std::make_exception_ptr(std::runtime_error("x")), false},
        {std::make_exception_ptr(7), false},
        {nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(SU::IsAbort(c.ex), c.abort);
    // The inner handler must be passed over because EZelAbort does not derive from EZelException;
    // the outer check then catches it as the platform's EAbort.
    EXPECT_THROW(
        {
            try {
                throw EZelAbort("x");
            } catch (const EZelException&) {
                FAIL() << "a failure handler caught an abort";
            }
        },
        SU::EAbort);
}

TEST(ExceptionClassNames, HierarchyFollowsTheFirstBase) {
    EZelPublicException ex("x");
    EXPECT_EQ(ex.ClassName(), "EZelPublicException");
    EXPECT_EQ(ex.UnitName(), "ZelXDK.Exceptions");
    // Listed from the most derived class down to std::exception. EZelException appears under
    // Internals, although the tests reach it through ZelXDK::Exceptions.
    EXPECT_EQ(ex.ClassHierarchy(),
              (std::vector<std::string>{"ZelXDK.Exceptions.EZelPublicException", "ZelXDK.Exceptions.Internals.EZelException",
                                        "zel.SysUtils.Exception", "std.exception"}));
}

TEST(EZelPublicExceptionTest, CreateFmtWithNullPublicFormat) {
    // With a null public format, the next format and its arguments build the technical message
    // alone.
    auto none = EZelPublicException::CreateFmt(std::nullopt, "n=%d %s", {3, "x"});
    EXPECT_EQ(none.Message(), "n=3 x");
    EXPECT_FALSE(none.GetPublicMessage().has_value());
    // A single format serves as both the public and the technical message.
    auto both = EZelPublicException::CreateFmt("Valore %s", {"x"});
    EXPECT_EQ(both.Message(), "Valore x");
    EXPECT_EQ(both.GetPublicMessage(), "Valore x");
    // A message is never read as a format.
    EXPECT_EQ(EZelException("100% %s").Message(), "100% %s");
    // CreateFmt does interpret its format, so "%%" becomes one percent sign after the 5.
    EXPECT_EQ(EZelException::CreateFmt("%d%%", {5}).Message(), "5%");
}
