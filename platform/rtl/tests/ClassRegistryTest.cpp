// The class registry: classes found and made by name.
#include <gtest/gtest.h>

#include "rtl/ClassRegistry.h"

namespace {

class TWidgetA : public TComponent {
public:
    using TComponent::TComponent;
    std::string ClassName() const override { return "TWidgetA"; }
};

class TWidgetB : public TComponent {
public:
    using TComponent::TComponent;
    std::string ClassName() const override { return "TWidgetB"; }
};

class TPlain : public TPersistent {
public:
    std::string ClassName() const override { return "TPlain"; }
};

TEST(ClassRegistry, RegisteredClassesAreFoundAndMadeByName) {
    RegisterClass<TWidgetA>("TWidgetA");
    RegisterClass<TPlain>("TPlain");
    RegisterClass<TWidgetA>("TWidgetA");   // the same class again is fine

    const TPersistentClass* found = GetClass("twidgeta");
    ASSERT_NE(found, nullptr);
    TComponent owner;
    std::unique_ptr<TPersistent> made = found->Create(&owner);
    auto* widget = dynamic_cast<TWidgetA*>(made.get());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->Owner(), &owner);
    owner.RemoveComponent(widget);
    EXPECT_EQ(FindClass("TPlain").Create(nullptr)->ClassName(), "TPlain");

    // Another class under a taken name is refused; unknown names are not found.
    EXPECT_THROW(RegisterClass<TWidgetB>("TWidgetA"), EFilerError);
    EXPECT_EQ(GetClass("TWidgetC"), nullptr);
    try {
        FindClass("TWidgetC");
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class TWidgetC not found");
    }
    UnRegisterClass("TWidgetA");
    EXPECT_EQ(GetClass("TWidgetA"), nullptr);
    UnRegisterClass("TPlain");
}

}  // namespace
