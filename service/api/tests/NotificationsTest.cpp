// The notification template, its forks and the behaviors' flags.
#include <gtest/gtest.h>

#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"
#include "service/api/ZelSvc.API.Notifications.h"

using namespace ZelSvc::API::Notifications;

// Tags and behaviors are lists behind pointers, so a plain copy of a template would share them.
// Fork and Create must each take their own copy of the contents.
TEST(NotificationsTest, ForksAndNotificationsDoNotShareLists) {
    auto empty = TRZelSvcNotifTemplate::Create();
    EXPECT_EQ(empty.Severity, 0);
    EXPECT_TRUE(empty.Title.empty() && empty.Subtitle.empty() && empty.Body.empty());
    EXPECT_EQ(empty.Tags->Count(), 0u);
    EXPECT_EQ(empty.Behaviors->Count(), 0u);

    auto tpl = TRZelSvcNotifTemplate::Create(3, "T", "S", "B");
    tpl.Tags->Add("sdi");
    // The fork starts with "sdi" alone. "az1" and "news" are added afterwards, one on each side,
    // and neither may show up on the other.
    auto fork = tpl.Fork();
    fork.Tags->Add("az1");
    tpl.Tags->Add("news");
    EXPECT_EQ(tpl.Tags->ToArray(), (std::vector<std::string>{"sdi", "news"}));
    EXPECT_EQ(fork.Tags->ToArray(), (std::vector<std::string>{"sdi", "az1"}));

    auto notif = TIZelSvcNotification::Create(tpl);
    // Added after the notification was made, so the notification must still count no behaviors.
    tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifSilentBehavior>());
    EXPECT_EQ(notif->GetBehaviors()->Count(), 0u);
    EXPECT_EQ(notif->GetSeverity(), 3);
    EXPECT_EQ(notif->GetTitle(), "T");
}

TEST(NotificationsTest, BehaviorFlags) {
    struct Case {
        IZelSvcNotifBehaviorPtr b;
        bool reg, act;
    };
    auto req = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
    // The two flags are registration, then activation: a persist behavior acts when the notice is
    // registered {true, false}, an open link when it is activated {false, true}.
    const Case cases[] = {
        {std::make_shared<TIZelSvcNotifOnceBehavior>("k"), false, false},
        {std::make_shared<TIZelSvcNotifPersistBehavior>("k"), true, false},
        {std::make_shared<TIZelSvcNotifUnpersistBehavior>("k"), true, false},
        {std::make_shared<TIZelSvcNotifSilentBehavior>(), true, false},
        {std::make_shared<TIZelSvcNotifOpenLinkBehavior>("https://x"), false, true},
        {std::make_shared<TIZelSvcNotifPropagateBehavior>(req, true, true), true, true},
        {std::make_shared<TIZelSvcNotifCallbackBehavior>(req, false, true), false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.b->IsTriggeredOnRegistration(), c.reg);
        EXPECT_EQ(c.b->IsTriggeredOnActivation(), c.act);
    }
    // Without a fourth argument there is no request to send back, and the pointer stays null.
    EXPECT_EQ(TIZelSvcNotifPropagateBehavior(req, true, false)._backReq, nullptr);
}
