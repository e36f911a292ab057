/*
 * Tests for the cloud settings card state, the pending key alert and the shared HTTP transport.
 * The first two are tables of inputs with expected results, checked row by row. The third asks for
 * the shared session from eight threads at once and compares the results.
 */
#include "kit/CloudCardState.h"
#include "kit/CloudKeyAlertReason.h"
#include "kit/CloudTransport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kit;

TEST(CloudCardState, FirstMatchingRowWins) {
    using C = TranscriptionEngineChoice;
    const std::optional<std::string> m = "gsk_…abcd";
    struct Case {
        bool validating;
        bool hasKey;
        std::optional<std::string> masked;
        C engine;
        LastCloudOutcome outcome;
        CloudCardState expected;
        std::optional<CloudAddressProblem> address = {};
    };
    const auto plainHTTP = CloudAddressProblem::plainHTTP;
    // Precedence as the rows show it: validating wins over everything. Without a key the state is
    // noKey, even with an address problem. A local engine with a masked key is inactive whatever
    // the outcome or address. With the cloud engine, an address problem gives addressUnusable even
    // when the masked text is missing. Otherwise a missing masked text gives noKey, and the last
    // outcome picks active, degraded, keyRejected or providerLimit.
    const std::vector<Case> cases = {
        {true, false, {}, C::local, LastCloudOutcome::none(), CloudCardState::validating()},
        {true, true, m, C::cloud, LastCloudOutcome::fellBackKeyRejected(), CloudCardState::validating()},
        {false, false, m, C::cloud, LastCloudOutcome::none(), CloudCardState::noKey()},
        {false, true, {}, C::cloud, LastCloudOutcome::none(), CloudCardState::noKey()},
        {false, true, m, C::local, LastCloudOutcome::fellBackKeyRejected(), CloudCardState::inactive(*m)},
        {false, true, m, C::local, LastCloudOutcome::fellBackDegraded("Whisper Small"), CloudCardState::inactive(*m)},
        {false, true, m, C::cloud, LastCloudOutcome::none(), CloudCardState::active(*m)},
        {false, true, m, C::cloud, LastCloudOutcome::succeeded(), CloudCardState::active(*m)},
        {false, true, m, C::cloud, LastCloudOutcome::fellBackDegraded("Whisper Small"),
         CloudCardState::degraded("Whisper Small")},
        {false, true, m, C::cloud, LastCloudOutcome::fellBackKeyRejected(), CloudCardState::keyRejected()},
        {false, true, m, C::cloud, LastCloudOutcome::fellBackProviderLimit(), CloudCardState::providerLimit()},
        // An address that cannot be used turns the cloud choice off, whatever the last outcome.
        {false, true, m, C::cloud, LastCloudOutcome::succeeded(), CloudCardState::addressUnusable(plainHTTP), plainHTTP},
        {false, true, {}, C::cloud, LastCloudOutcome::fellBackKeyringLocked(), CloudCardState::addressUnusable(plainHTTP),
         plainHTTP},
        {true, true, m, C::cloud, LastCloudOutcome::none(), CloudCardState::validating(), plainHTTP},
        {false, false, m, C::cloud, LastCloudOutcome::none(), CloudCardState::noKey(), plainHTTP},
        {false, true, m, C::local, LastCloudOutcome::none(), CloudCardState::inactive(*m), plainHTTP},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // The rows have no names, so the row number in the failure message identifies the case.
        EXPECT_EQ(cloudCardState(c.hasKey, c.masked, c.validating, c.engine, c.outcome, c.address), c.expected) << "row " << i;
    }
}

TEST(CloudKeyAlert, OnlyARejectedOrLimitedKeyFillsThePendingAlert) {
    using E = CloudTranscriptionError;
    using R = CloudKeyAlertReason;
    struct Case {
        std::optional<R> pending;
        E error;
        std::optional<R> expected;
    };
    // A key rejection outranks a limit: it replaces a pending limit and is never replaced by one.
    // Any other error leaves the pending value as it is, empty included.
    const std::vector<Case> cases = {
        {{}, E::keyRejected, R::rejected},
        {{}, E::providerLimit, R::limit},
        {{}, E::offline, {}},
        {{}, E::serverError, {}},
        {R::rejected, E::offline, R::rejected},  // a later lesser error keeps the rejection
        {R::rejected, E::badResponse, R::rejected},
        {R::rejected, E::clipTooLong, R::rejected},
        {R::limit, E::serverError, R::limit},
        {R::limit, E::keyRejected, R::rejected},
        {R::rejected, E::providerLimit, R::rejected},
    };
    for (const auto& c : cases)
        EXPECT_EQ(foldPendingCloudKeyAlert(c.pending, c.error), c.expected) << toString(c.error);

    // The marker joins the masked key, or none when there is no key, with the reason after a bar.
    EXPECT_EQ(cloudKeyAlertMarker(std::string("gsk_…abcd"), R::rejected), "gsk_…abcd|rejected");
    EXPECT_EQ(cloudKeyAlertMarker(std::nullopt, R::limit), "none|limit");
}

TEST(CloudTransport, SharedSessionIsOneObjectWithTheCloudLimits) {
    std::vector<platform::core::HttpSession*> seen(8);
    std::vector<std::thread> threads;
    // Eight threads ask for the shared session at once, and every one must get the same object, so
    // concurrent first use still creates only one session.
    for (auto& s : seen) threads.emplace_back([&s] { s = CloudTransport::shared().get(); });
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, seen.front());
    // The shared session gives up on a stall after 5 seconds and on the whole request after 120.
    // makeSession builds a separate session with the same stall limit.
    EXPECT_EQ(seen.front()->options().stallTimeout, std::chrono::seconds(5));
    EXPECT_EQ(seen.front()->options().totalTimeout, std::chrono::seconds(120));
    auto other = CloudTransport::makeSession();
    EXPECT_NE(other.get(), seen.front());
    EXPECT_EQ(other->options().stallTimeout, std::chrono::seconds(5));
}
