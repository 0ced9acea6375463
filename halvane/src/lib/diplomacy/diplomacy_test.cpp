/*
 * Pins down the rules of the diplomacy pass, the decay, the contact scan's choice, the settlement
 * view and the event text with exact numbers. Most pass tests queue actions on a small
 * `DiplomacyState`, run `run_diplomacy` for a chosen day and read back the records it leaves:
 * treaties, relations, events, proposals and peace days. The choice tests also make their peaces
 * through the pass, so `choose_action` reads the same state that play would leave. Directions
 * matter throughout: an action from 0 toward 1 changes what 1 holds of 0, while the treaty of the
 * two sits under one key, lower civilisation first.
 */
#include "halvane/src/lib/diplomacy/diplomacy.hpp"

#include <gtest/gtest.h>

#include "platform/log.hpp"

namespace halvane {
namespace {

using A = DiplomaticActionTag;
using E = DiplomaticEventTag;

// Sets only the fields these tests need; the rest keep the defaults of `Settlement`. The position
// is in chunks, and both it and the claimed ground default to the same values, so two places made
// without them share a chunk.
Settlement place(std::uint16_t id, CivilisationId civ, std::int32_t x = 0, std::int32_t y = 0, float claimed_km = 1.0f) {
    Settlement s;
    s.id = SettlementId{id};
    s.civilisation = civ;
    s.chunk = ChunkCoord{x, y};
    s.colonisation.claimed_ground_km = claimed_km;
    return s;
}

// Settlement 0 of civilisation 0 acts toward settlement 1 of civilisation 1.
struct Pair {
    // Each settlement's id equals its civilisation and its index, so a test can use one number for
    // all three. They stand 5 chunks apart, which lets the effects table show that distance does
    // not reach the stored record.
    std::vector<Settlement> settlements{place(0, 0), place(1, 1, 5, 0)};
    DiplomacyState d;

    // Runs the whole pass at once, so anything already in `pending_actions` is applied first and
    // on the same day. Tests that need several actions in one pass fill the list themselves
    // instead.
    void act(DiplomaticAction action, std::uint64_t today = 10, std::uint16_t actor = 0, std::uint16_t target = 1) {
        d.pending_actions.push_back(PendingAction{action, SettlementId{actor}, SettlementId{target}});
        run_diplomacy(settlements, d, today);
    }
    // Looks up (1, 0): the target's view of the actor, which is the side an action changes. `at`
    // throws when the pass wrote no record, so a lost write fails the test rather than reading as
    // zeros.
    const SettlementRelation& record() const { return d.settlement_relations.at({SettlementId{1}, SettlementId{0}}); }
    // One entry serves both directions because the key is ordered; {1, 0} would find nothing here.
    const TreatyFlags& treaty() const { return d.treaties.at({0, 1}); }
    float historical() const { return d.relations.at({1, 0}).historical; }
    // Needs at least one recorded event: `back()` on an empty deque is undefined.
    E last_kind() const { return d.recent_events.back().kind.tag; }
};

// What one action leaves behind on a pair without history. The starting record is all zeros, so
// each number is both the change and the final value.
struct EffectCase {
    A action;
    TreatyFlags treaty;  // from the default at_war 0, trade 1, borders 1, no pacts
    float regard, cooperation, threat, grievance, obligation, historical;
    E kind;
};

// Twenty of the 24 actions are covered. `SendAid` is tested apart because it scales with its
// magnitude, and the three accepts because their outcome depends on a stored proposal.
TEST(RunDiplomacy, EffectsTableFromAFreshPair) {
    // Equal to a default `TreatyFlags`. Trade and borders start open, so the rows that grant them
    // expect no visible change; only revoking or closing shows in the flags.
    const TreatyFlags base{0, 1, 1, 0, 0};
    const EffectCase cases[] = {
        {A::Praise, base, 0.06f, 0.02f, 0, 0, 0, 0.01f, E::Praised},
        {A::Insult, base, -0.12f, -0.04f, 0, 0.08f, 0, -0.02f, E::Insulted},
        {A::RefuseAid, base, -0.08f, -0.12f, 0, 0.06f, 0, -0.02f, E::AidRefused},
        {A::GrantTradeAccess, base, 0, 0, 0, 0, 0, 0, E::TradeAccessGranted},
        {A::RevokeTradeAccess, {0, 0, 1, 0, 0}, 0, -0.05f, 0, 0, 0, 0, E::TradeAccessRevoked},
        {A::OpenBorders, base, 0, 0, 0, 0, 0, 0, E::BordersOpened},
        {A::CloseBorders, {0, 1, 0, 0, 0}, 0, -0.04f, 0, 0, 0, 0, E::BordersClosed},
        {A::FormDefensivePact, {0, 1, 1, 1, 0}, 0, 0.08f, 0, 0, 0, 0, E::DefensivePactFormed},
        {A::BreakDefensivePact, base, 0, -0.25f, 0, 0.2f, 0, -0.08f, E::DefensivePactBroken},
        {A::FormNonAggressionPact, {0, 1, 1, 0, 1}, 0, 0.06f, 0, 0, 0, 0, E::NonAggressionPactFormed},
        {A::BreakNonAggressionPact, base, 0, -0.2f, 0, 0.18f, 0, -0.06f, E::NonAggressionPactBroken},
        {A::Encroach, base, -0.22f, -0.08f, 0.1f, 0.3f, 0, -0.07f, E::TerritorialEncroachment},
        {A::DeclareWar, {1, 0, 0, 0, 0}, -0.35f, 0, 0.2f, 0.35f, 0, 0, E::WarDeclared},
        {A::MakePeace, base, 0, 0, 0, 0, 0, 0, E::PeaceMade},
        {A::ProposeDefensivePact, base, 0, 0, 0, 0, 0, 0, E::DefensivePactProposed},
        {A::RejectDefensivePact, base, 0, -0.03f, 0, 0, 0, 0, E::DefensivePactRejected},
        {A::ProposeNonAggressionPact, base, 0, 0, 0, 0, 0, 0, E::NonAggressionPactProposed},
        {A::RejectNonAggressionPact, base, 0, 0, 0, 0, 0, 0, E::NonAggressionPactRejected},
        {A::ProposeTradeAccess, base, 0, 0, 0, 0, 0, 0, E::TradeAccessProposed},
        {A::RejectTradeAccess, base, 0, 0, 0, 0, 0, 0, E::TradeAccessRejected},
    };
    for (const auto& c : cases) {
        // A new pair for each row keeps effects from adding up and keeps an earlier peace from
        // blocking the war row.
        Pair p;
        p.act(DiplomaticAction{c.action}, 42);
        const auto label = diplomatic_event_text(DiplomaticEventKind{c.kind});
        // The lookup also requires that the pass creates a treaty entry for actions that alter no
        // flag, such as `Praise`.
        EXPECT_EQ(p.treaty(), c.treaty) << label;
        const SettlementRelation& r = p.record();
        EXPECT_EQ(r.last_contact, std::optional<std::uint64_t>{42}) << label;
        EXPECT_FLOAT_EQ(r.regard, c.regard) << label;
        EXPECT_FLOAT_EQ(r.cooperation, c.cooperation) << label;
        EXPECT_FLOAT_EQ(r.threat, c.threat) << label;
        EXPECT_FLOAT_EQ(r.grievance, c.grievance) << label;
        EXPECT_FLOAT_EQ(r.obligation, c.obligation) << label;
        // The settlements are 5 chunks apart, yet the stored term stays at exactly zero: distance
        // is added only when the relation is viewed. Storing it as well would count it twice.
        EXPECT_EQ(r.proximity, 0.0f) << label;
        EXPECT_FLOAT_EQ(p.historical(), c.historical) << label;
        ASSERT_EQ(p.d.recent_events.size(), 1u) << label;
        // Whole-event equality also proves that the data fields not belonging to the kind keep
        // their defaults.
        EXPECT_EQ(p.d.recent_events.back(),
                  (DiplomaticEvent{DiplomaticEventKind{c.kind}, 42, SettlementId{0}, SettlementId{1}, 0, 1}))
            << label;
        EXPECT_TRUE(p.d.pending_actions.empty());
        // The actor's own record of the target is untouched.
        EXPECT_FALSE(p.d.settlement_relations.contains({SettlementId{0}, SettlementId{1}})) << label;
    }
}

TEST(RunDiplomacy, SendAidClampsItsMagnitude) {
    struct Case { float given, m; };
    // Given magnitude and the one expected to be used, held to 0..1. For 3.0 the factor is 1, so
    // regard is 0.12 + 0.08 = 0.2; for -1.0 it is 0, and regard still gains the fixed 0.08.
    for (const Case c : {Case{3.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{0.5f, 0.5f}}) {
        Pair p;
        p.act(DiplomaticAction{A::SendAid, c.given});
        EXPECT_FLOAT_EQ(p.record().regard, 0.12f * c.m + 0.08f);
        EXPECT_FLOAT_EQ(p.record().cooperation, 0.1f * c.m + 0.05f);
        EXPECT_FLOAT_EQ(p.record().obligation, 0.1f * c.m);
        EXPECT_FLOAT_EQ(p.historical(), 0.04f * c.m);
        EXPECT_EQ(p.last_kind(), E::AidSent);
        // The event carries the clamped magnitude, not the one the action was queued with.
        EXPECT_EQ(p.d.recent_events.back().kind.magnitude, c.m);
    }
}

TEST(RunDiplomacy, DeclareWarOverANonAggressionPactIsABreachToo) {
    Pair p;
    p.act(DiplomaticAction{A::FormNonAggressionPact});
    // Forming the pact raised cooperation by 0.06. Dropping the record leaves only the war's own
    // effects to compare, while the treaty keeps the pact flag that makes this declaration a
    // breach.
    p.d.settlement_relations.clear();
    p.act(DiplomaticAction{A::DeclareWar});
    const SettlementRelation& r = p.record();
    // A plain declaration leaves cooperation at 0, grievance at 0.35 and historical at 0. The
    // breach adds -0.3, 0.25 and -0.1 to these, while regard and threat stay as in a plain war.
    EXPECT_FLOAT_EQ(r.cooperation, -0.3f);
    EXPECT_FLOAT_EQ(r.grievance, 0.6f);
    EXPECT_FLOAT_EQ(r.regard, -0.35f);
    EXPECT_FLOAT_EQ(r.threat, 0.2f);
    EXPECT_FLOAT_EQ(p.historical(), -0.1f);
    // The war clears the pact along with trade and borders, so a later declaration could not count
    // as a breach of the same pact.
    EXPECT_EQ(p.treaty(), (TreatyFlags{1, 0, 0, 0, 0}));
}

// Warfare and colonisation may ask for a war the pair already wages: from
// either side, that changes nothing and records nothing; a year after the
// peace a new declaration counts again.
TEST(RunDiplomacy, DeclaringAWarAlreadyWagedChangesNothing) {
    for (const std::uint16_t actor : {0, 1}) {
        SCOPED_TRACE(actor);
        Pair p;
        p.act(DiplomaticAction{A::DeclareWar}, 10);
        // A copy of the full state, so the comparison below would catch any change to records,
        // events, treaties or peace days, not just to the war flag.
        const DiplomacyState at_war = p.d;
        // Starts after the first declaration, whose log line would otherwise be counted.
        platform::log::Capture capture;
        p.act(DiplomaticAction{A::DeclareWar}, 20, actor, 1 - actor);
        p.act(DiplomaticAction{A::DeclareWar}, 30, actor, 1 - actor);
        EXPECT_EQ(p.d, at_war);
        EXPECT_TRUE(capture.with_message("diplomatic event").empty());

        p.act(DiplomaticAction{A::MakePeace}, 40);
        // 404 - 40 = 364 days after the peace, one short of the year, so the last event is still
        // the peace. On day 405 the difference is 365 and the declaration holds.
        p.act(DiplomaticAction{A::DeclareWar}, 404, actor, 1 - actor);
        EXPECT_EQ(p.last_kind(), E::PeaceMade);
        p.act(DiplomaticAction{A::DeclareWar}, 405, actor, 1 - actor);
        EXPECT_EQ(p.last_kind(), E::WarDeclared);
        EXPECT_EQ(p.d.recent_events.back().day, 405u);
        EXPECT_EQ(p.treaty().at_war, 1);
        EXPECT_EQ(capture.with_message("diplomatic event").size(), 2u);  // the peace and the new war
    }
}

TEST(RunDiplomacy, ProposalsAreTakenOnlyByTheirReceiver) {
    // `flag` is a pointer to the treaty member that the accepted proposal sets, so one loop body
    // can check all three kinds.
    struct Case { A propose, accept, reject; E formed, rejected; std::uint8_t TreatyFlags::*flag; };
    const Case cases[] = {
        {A::ProposeDefensivePact, A::AcceptDefensivePact, A::RejectDefensivePact, E::DefensivePactFormed,
         E::DefensivePactRejected, &TreatyFlags::defensive_pact},
        {A::ProposeNonAggressionPact, A::AcceptNonAggressionPact, A::RejectNonAggressionPact,
         E::NonAggressionPactFormed, E::NonAggressionPactRejected, &TreatyFlags::non_aggression_pact},
        {A::ProposeTradeAccess, A::AcceptTradeAccess, A::RejectTradeAccess, E::TradeAccessGranted,
         E::TradeAccessRejected, &TreatyFlags::trade_access},
    };
    for (const auto& c : cases) {
        Pair p;
        // Trade access starts at 1, so without this an accepted proposal would look the same as
        // one that did nothing. The call also creates the treaty and the record that the next
        // lines copy.
        p.act(DiplomaticAction{A::RevokeTradeAccess});  // so that a granted access shows
        const TreatyFlags before = p.treaty();
        const SettlementRelation record_before = p.record();

        // Without a proposal from 1 to 0, accepting is a rejection and changes nothing else.
        p.act(DiplomaticAction{c.accept});
        // The lookup is by (proposer, receiver), here (1, 0). The event is the same as for an
        // explicit rejection.
        EXPECT_EQ(p.last_kind(), c.rejected);
        EXPECT_EQ(p.treaty(), before);
        // An explicit `RejectDefensivePact` costs 0.03 cooperation; accepting where nothing was
        // proposed must not.
        EXPECT_EQ(p.record().cooperation, record_before.cooperation);

        // 1 proposes to 0; 0 accepts.
        p.act(DiplomaticAction{c.propose}, 10, 1, 0);
        // Fatal on failure, because the next line reads the first entry and would be undefined on
        // an empty map.
        ASSERT_EQ(p.d.proposals.size(), 1u);
        const DiplomaticAction stored = p.d.proposals.begin()->second;
        EXPECT_EQ(p.d.proposals.begin()->first, (std::pair{SettlementId{1}, SettlementId{0}}));
        // What is stored is the action to apply on acceptance, not the proposal itself:
        // `ProposeTradeAccess` is kept as `GrantTradeAccess`, for example.
        EXPECT_EQ(stored.tag, c.propose == A::ProposeDefensivePact       ? A::FormDefensivePact
                              : c.propose == A::ProposeNonAggressionPact ? A::FormNonAggressionPact
                                                                         : A::GrantTradeAccess);
        p.act(DiplomaticAction{c.accept});
        EXPECT_EQ(p.last_kind(), c.formed);
        EXPECT_EQ(p.treaty().*c.flag, 1);
        // Accepting consumes the proposal, so a second accept would count as a rejection again.
        EXPECT_TRUE(p.d.proposals.empty());

        // A rejection takes the proposal too.
        p.act(DiplomaticAction{c.propose}, 10, 1, 0);
        p.act(DiplomaticAction{c.reject});
        EXPECT_EQ(p.last_kind(), c.rejected);
        EXPECT_TRUE(p.d.proposals.empty());
    }
}

TEST(RunDiplomacy, DropsActionsWithoutBothEndsOrTowardItself) {
    Pair p;
    // No settlement has id 7: first the target cannot be found, then the actor. The third action
    // names one settlement for both ends.
    p.act(DiplomaticAction{A::Insult}, 10, 0, 7);
    p.act(DiplomaticAction{A::Insult}, 10, 7, 0);
    p.act(DiplomaticAction{A::Insult}, 10, 0, 0);
    EXPECT_TRUE(p.d.recent_events.empty());
    EXPECT_TRUE(p.d.settlement_relations.empty());
    EXPECT_TRUE(p.d.treaties.empty());
    // Dropped actions leave the list too, otherwise they would be tried again on the next pass.
    EXPECT_TRUE(p.d.pending_actions.empty());
}

TEST(RunDiplomacy, LogsOnlyWarPeaceAndEncroachment) {
    platform::log::Capture capture;
    Pair p;
    // Runs through the actions in enum order, which puts `DeclareWar` just before `MakePeace`. The
    // other way round the declaration would fall within a year of the peace and record nothing,
    // giving 23 events.
    for (std::uint32_t tag = 0; tag < 24; ++tag) {
        p.d.pending_actions.push_back(
            PendingAction{DiplomaticAction{static_cast<A>(tag), 0.5f}, SettlementId{0}, SettlementId{1}});
    }
    run_diplomacy(p.settlements, p.d, 77);
    // The accepts count as well: the proposals here run from 0 to 1, so none waits from 1 to 0 and
    // each accept records a rejection.
    EXPECT_EQ(p.d.recent_events.size(), 24u);
    const auto logged = capture.with_message("diplomatic event");
    ASSERT_EQ(logged.size(), 3u);
    const char* kinds[] = {"TerritorialEncroachment", "WarDeclared", "PeaceMade"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(logged[i].level, platform::log::Level::Info);
        EXPECT_EQ(logged[i].target, "halvane::lib::diplomacy");
        EXPECT_EQ(logged[i].field("kind")->text(), kinds[i]);
        EXPECT_EQ(logged[i].field("day")->text(), "77");
        EXPECT_EQ(logged[i].field("actor_civilisation")->text(), "0");
        EXPECT_EQ(logged[i].field("target_civilisation")->text(), "1");
    }
}

TEST(RunDiplomacy, ClampsTheRecordAndHistorical) {
    Pair p;
    // Twelve encroachments would take regard to 12 x -0.22 = -2.64 and grievance to 12 x 0.3 =
    // 3.6, both past the limits. Historical reaches only 12 x -0.07 = -0.84 and is still
    // unclamped.
    for (int i = 0; i < 12; ++i) p.d.pending_actions.push_back({DiplomaticAction{A::Encroach}, SettlementId{0}, SettlementId{1}});
    run_diplomacy(p.settlements, p.d, 5);
    EXPECT_EQ(p.record().regard, -1.0f);
    EXPECT_EQ(p.record().grievance, 1.0f);
    EXPECT_FLOAT_EQ(p.historical(), -0.84f);
    // Six more would bring historical to 18 x -0.07 = -1.26, so it stops at -1.
    for (int i = 0; i < 6; ++i) p.d.pending_actions.push_back({DiplomaticAction{A::Encroach}, SettlementId{0}, SettlementId{1}});
    run_diplomacy(p.settlements, p.d, 5);
    EXPECT_EQ(p.historical(), -1.0f);
}

TEST(DecayRelations, MovesTowardZeroWithoutCrossingExceptAtWar) {
    struct Case { float before, after; bool war; };
    // 0.03 is smaller than the 0.05 step and must land on 0, not -0.02; 0.5 takes a full step to
    // 0.45. The last row is the same 0.03 frozen by war.
    const Case cases[] = {{0.03f, 0.0f, false}, {-0.03f, 0.0f, false}, {0.5f, 0.45f, false},
                          {-0.5f, -0.45f, false}, {0.0f, 0.0f, false}, {0.03f, 0.03f, true}};
    for (const auto& c : cases) {
        DiplomacyState d;
        d.relations[{0, 1}] = CivRelation{0.4f, c.before, -0.2f};
        d.relations[{1, 0}] = CivRelation{0.0f, c.before, 0.0f};
        // A single treaty entry must freeze both directions, so the decay has to order the pair
        // before looking it up.
        if (c.war) d.treaties[{0, 1}] = TreatyFlags{1, 0, 0, 0, 0};
        decay_relations(d);
        EXPECT_FLOAT_EQ(d.relations.at({0, 1}).historical, c.after) << c.before;
        EXPECT_FLOAT_EQ(d.relations.at({1, 0}).historical, c.after) << c.before;
        EXPECT_EQ(d.relations.at({0, 1}).natural, 0.4f);
        EXPECT_EQ(d.relations.at({0, 1}).strategic, -0.2f);
    }
}

TEST(AppendEvent, KeepsTheLatest2048) {
    DiplomacyState d;
    // One event more than the queue holds, days 0 to 2048: day 0 is dropped and the order of the
    // rest is kept.
    for (std::uint64_t day = 0; day < 2049; ++day) append_event(d, DiplomaticEvent{{}, day, {}, {}, 0, 0});
    ASSERT_EQ(d.recent_events.size(), 2048u);
    EXPECT_EQ(d.recent_events.front().day, 1u);
    EXPECT_EQ(d.recent_events.back().day, 2048u);
}

// One situation of the contact scan. `want` is empty when no action should be taken.
struct ChooseCase {
    const char* name;
    float opinion;
    float militarism, expansionism, collectivism, openness;
    bool war;
    std::optional<std::uint64_t> peace_by_capital_day;  // PeaceMade by 0 toward 1
    std::optional<std::uint64_t> peace_by_neighbour_day;
    std::optional<A> want;
};

TEST(ChooseAction, Rules) {
    const std::uint64_t today = 1000;
    // Rows sit on or just beside a threshold: militarism 0.7 allows war and 0.69 does not,
    // openness 0.5 allows praise and 0.49 does not. When war is blocked, the scan falls through to
    // an insult rather than to nothing.
    const ChooseCase cases[] = {
        {"war at -0.55", -0.55f, 0.7f, 0.7f, 0, 0, false, {}, {}, A::DeclareWar},
        {"war below the floor", -0.9f, 0.7f, 0.7f, 0, 0, false, {}, {}, A::DeclareWar},
        {"peace 364 days ago gives insult", -0.55f, 0.7f, 0.7f, 0, 0, false, today - 364, {}, A::Insult},
        {"peace 365 days ago is forgotten", -0.55f, 0.7f, 0.7f, 0, 0, false, today - 365, {}, A::DeclareWar},
        {"peace by the neighbour blocks too", -0.55f, 0.7f, 0.7f, 0, 0, false, {}, today - 3, A::Insult},
        {"peace by the neighbour 365 days ago is forgotten", -0.55f, 0.7f, 0.7f, 0, 0, false, {}, today - 365,
         A::DeclareWar},
        {"already at war: insult", -0.8f, 0.9f, 0.9f, 0, 0, true, {}, {}, A::Insult},
        {"not militarist enough: insult", -0.6f, 0.69f, 0.9f, 0, 0, false, {}, {}, A::Insult},
        {"insult at -0.25", -0.25f, 0, 0, 0, 1.0f, false, {}, {}, A::Insult},
        {"-0.2 with openness 1 gives nothing", -0.2f, 0, 0, 1.0f, 1.0f, false, {}, {}, std::nullopt},
        {"praise at 0.15 with openness 0.5", 0.15f, 0, 0, 0, 0.5f, false, {}, {}, A::Praise},
        {"no praise below openness 0.5", 0.3f, 0, 0, 0, 0.49f, false, {}, {}, std::nullopt},
        {"pact before praise", 0.6f, 0, 0, 0.6f, 1.0f, false, {}, {}, A::FormDefensivePact},
        {"clamped above 1 still a pact", 1.8f, 0, 0, 0.6f, 0, false, {}, {}, A::FormDefensivePact},
    };
    for (const auto& c : cases) {
        DiplomacyState d;
        // The whole opinion goes into one part, since only the sum counts. The 1.8 row relies on
        // that sum being stored unclamped.
        d.relations[{0, 1}] = CivRelation{c.opinion, 0, 0};
        if (c.war) d.treaties[{0, 1}] = TreatyFlags{1, 0, 0, 0, 0};
        const std::vector<Settlement> both = {place(0, 0), place(1, 1)};
        // Goes through the pass so that the day is recorded as in play. `MakePeace` changes
        // neither regard nor historical, so the opinion set above still holds afterwards.
        const auto make_peace = [&](std::uint16_t from, std::uint16_t to, std::uint64_t day) {
            d.pending_actions.push_back(PendingAction{DiplomaticAction{A::MakePeace}, SettlementId{from}, SettlementId{to}});
            run_diplomacy(both, d, day);
            if (c.war) d.treaties[{0, 1}].at_war = 1;
        };
        if (c.peace_by_capital_day) make_peace(0, 1, *c.peace_by_capital_day);
        if (c.peace_by_neighbour_day) make_peace(1, 0, *c.peace_by_neighbour_day);
        pellmark::Culture culture;
        culture.values.militarism = c.militarism;
        culture.values.expansionism = c.expansionism;
        culture.values.collectivism = c.collectivism;
        culture.values.openness = c.openness;
        const auto got = choose_action(d, 0, culture, place(0, 0), place(1, 1), today);
        EXPECT_EQ(got.has_value(), c.want.has_value()) << c.name;
        // The check above does not stop the test, so this guard avoids reading an empty optional
        // when the two disagree.
        if (got && c.want) {
            EXPECT_EQ(got->tag, *c.want) << c.name;
        }
    }
}

TEST(ChooseAction, OnlyAPeaceBetweenTheTwoHoldsBackAWarAndItIsNotForgottenWithinAYear) {
    const std::uint64_t today = 1000;
    const std::vector<Settlement> towns = {place(0, 0), place(1, 1), place(2, 2)};
    pellmark::Culture culture;
    culture.values.militarism = 1.0f;
    culture.values.expansionism = 1.0f;
    const auto choice = [&](const DiplomacyState& d) {
        const auto got = choose_action(d, 0, culture, towns[0], towns[1], today);
        // No action is mapped to `Praise`, a result neither check below expects, so an absent
        // decision fails them too.
        return got ? got->tag : A::Praise;
    };
    DiplomacyState d;
    d.relations[{0, 1}] = CivRelation{-0.9f, 0, 0};
    // Peace of each with a third civilisation.
    d.pending_actions = {PendingAction{DiplomaticAction{A::MakePeace}, SettlementId{2}, SettlementId{1}},
                         PendingAction{DiplomaticAction{A::MakePeace}, SettlementId{0}, SettlementId{2}}};
    // Three days before today: if a peace with just anyone counted, this would hold back the war.
    run_diplomacy(towns, d, today - 3);
    EXPECT_EQ(choice(d), A::DeclareWar);
    // Peace between the two, then more events than the queue holds.
    d.pending_actions = {PendingAction{DiplomaticAction{A::MakePeace}, SettlementId{1}, SettlementId{0}}};
    // 364 days before today, the last day on which the peace still blocks. It is earlier than the
    // pass above, which does no harm because peace days are kept for each pair apart.
    run_diplomacy(towns, d, today - 364);
    // 3000 events exceed the 2048 the queue holds, so the peace event is gone. The insult then
    // shows that the decision reads `peace_made` and not the queue.
    for (int i = 0; i < 3000; ++i) append_event(d, DiplomaticEvent{{}, today - 1, {}, {}, 2, 2});
    EXPECT_EQ(choice(d), A::Insult);
}

// However it was queued (a tribute long unpaid, a rebellion), a declaration
// within a year of the pair's peace changes nothing; a year on it holds.
TEST(RunDiplomacy, NoWarIsDeclaredWithinAYearOfAPeace) {
    const std::vector<Settlement> towns = {place(0, 0), place(1, 1)};
    DiplomacyState d;
    d.treaties[{0, 1}] = TreatyFlags{1, 0, 0, 0, 0};
    d.pending_actions = {PendingAction{DiplomaticAction{A::MakePeace}, SettlementId{0}, SettlementId{1}}};
    run_diplomacy(towns, d, 100);
    const std::size_t events = d.recent_events.size();
    // 464 - 100 = 364, the last blocked day; 465 below is the first on which a declaration holds.
    // The declarations come from the side that did not make the peace, so the block works both
    // ways.
    for (const std::uint64_t day : {101, 464}) {
        d.pending_actions = {PendingAction{DiplomaticAction{A::DeclareWar}, SettlementId{1}, SettlementId{0}}};
        run_diplomacy(towns, d, day);
        EXPECT_FALSE(d.treaties.at({0, 1}).at_war) << day;
        EXPECT_EQ(d.recent_events.size(), events) << day;
    }
    d.pending_actions = {PendingAction{DiplomaticAction{A::DeclareWar}, SettlementId{1}, SettlementId{0}}};
    run_diplomacy(towns, d, 465);
    EXPECT_TRUE(d.treaties.at({0, 1}).at_war);
    EXPECT_EQ(d.recent_events.back().kind.tag, E::WarDeclared);
}

// A peace between named civilisations holds whoever holds the settlements,
// and may name one settlement for both sides.
TEST(RunDiplomacy, APeaceBetweenNamedCivilisations) {
    std::vector<Settlement> towns = {place(0, 0), place(1, 1)};
    // Civilisation 1 now holds no settlement. Its peace can be applied only because the action
    // names the two sides.
    towns[1].civilisation = 2;  // taken after the peace was queued
    DiplomacyState d;
    d.treaties[{0, 1}] = TreatyFlags{1, 0, 0, 0, 0};
    d.treaties[{0, 2}] = TreatyFlags{1, 0, 0, 0, 0};
    // Both actions name settlement 0 twice. The first carries its civilisations and is applied;
    // the second does not, so it counts as an action toward itself and is dropped.
    d.pending_actions = {
        PendingAction{DiplomaticAction{A::MakePeace}, SettlementId{0}, SettlementId{0}, std::pair<CivilisationId, CivilisationId>{0, 1}},
        PendingAction{DiplomaticAction{A::MakePeace}, SettlementId{0}, SettlementId{0}}};
    run_diplomacy(towns, d, 50);
    EXPECT_FALSE(d.treaties.at({0, 1}).at_war);
    // A peace that went by the present holder of settlement 1 would have ended this war instead.
    EXPECT_TRUE(d.treaties.at({0, 2}).at_war);
    ASSERT_EQ(d.recent_events.size(), 1u);
    EXPECT_EQ(d.recent_events[0], (DiplomaticEvent{DiplomaticEventKind{E::PeaceMade}, 50, SettlementId{0}, SettlementId{0}, 0, 1}));
    // With one settlement standing for both sides there is no second one to hold a record, so none
    // may be written for a settlement toward itself.
    EXPECT_FALSE(d.settlement_relations.contains({SettlementId{0}, SettlementId{0}}));
    EXPECT_EQ(d.peace_made, (std::map<std::pair<CivilisationId, CivilisationId>, std::uint64_t>{{{0, 1}, 50}}));
}

TEST(Opinion, SumsTheThreeComponents) {
    DiplomacyState d;
    d.relations[{0, 1}] = CivRelation{0.5f, 0.25f, 0.5f};
    // The parts are exact in binary, so plain equality is fair. The reverse direction has no entry
    // and gives 0, which shows that opinions are not shared between the two sides.
    EXPECT_EQ(opinion(d, 0, 1), 1.25f);  // not clamped
    EXPECT_EQ(opinion(d, 1, 0), 0.0f);
    EXPECT_EQ(opinion(d, 3, 3), 0.6f);
}

TEST(SettlementRelationView, AddsDistanceAndOpinion) {
    DiplomacyState d;
    // With no stored record and no opinion, only the distance term remains. It is strongest in the
    // same chunk and goes into proximity and regard alike.
    const SettlementRelation same_chunk = settlement_relation_view(d, place(0, 0), place(1, 1));
    EXPECT_FLOAT_EQ(same_chunk.proximity, -0.35f);
    EXPECT_FLOAT_EQ(same_chunk.regard, -0.35f);
    EXPECT_FALSE(same_chunk.last_contact);

    // The offset (6, 8) is 10 chunks away. With a reach of 31.25 the term is -0.35 x 0.68 =
    // -0.238.
    const SettlementRelation apart = settlement_relation_view(d, place(0, 0, 0, 0, 1.0f), place(1, 1, 6, 8));
    EXPECT_FLOAT_EQ(apart.proximity, -0.35f * (1.0f - 10.0f / 31.25f));

    // 40 chunks lie beyond the reach of 31.25, where the term stops at 0 instead of turning
    // positive.
    const SettlementRelation far = settlement_relation_view(d, place(0, 0, 0, 0, 1.0f), place(1, 1, 40, 0));
    EXPECT_EQ(far.proximity, 0.0f);

    d.settlement_relations[{SettlementId{0}, SettlementId{1}}] = SettlementRelation{7, 0.1f, 0, 0.3f, 0, 0, 0};
    // Both places belong to civilisation 0, and the distance is far enough for its term to be 0,
    // so regard is only the stored part plus the opinion toward oneself.
    const SettlementRelation kin = settlement_relation_view(d, place(0, 0, 0, 0, 1.0f), place(1, 0, 40, 0));
    EXPECT_FLOAT_EQ(kin.regard, 0.7f);  // stored 0.1 + 0.6 toward one's own civilisation
    EXPECT_EQ(kin.cooperation, 0.3f);
    EXPECT_EQ(kin.last_contact, std::optional<std::uint64_t>{7});
}

TEST(DiplomaticEventText, NamesAndFields) {
    DiplomaticEventKind aid{E::AidSent};
    aid.magnitude = 0.5f;
    DiplomaticEventKind colony{E::ColonyFounded};
    colony.settlers = 12;
    colony.charter = ColonyCharter::Kin;
    // Each kind sets just the fields its tag uses, and the text must print those alone, in a fixed
    // order and without the defaults of the others.
    DiplomaticEventKind battle{E::BattleResolved};
    battle.attacker_won = true;
    battle.attackers_lost = 3;
    battle.defenders_lost = 4;
    battle.ruins = 2;
    DiplomaticEventKind expedition{E::ExpeditionDispatched};
    expedition.settlers = 9;
    // `motive` is a view and owns no text; a literal lives for the whole program, so the view
    // stays valid.
    expedition.motive = "claim";
    EXPECT_EQ(diplomatic_event_text(DiplomaticEventKind{E::Praised}), "Praised");
    EXPECT_EQ(diplomatic_event_text(DiplomaticEventKind{E::JoinedRebellion}), "JoinedRebellion");
    EXPECT_EQ(diplomatic_event_text(aid), "AidSent { magnitude: 0.5 }");
    EXPECT_EQ(diplomatic_event_text(colony), "ColonyFounded { settlers: 12, charter: Kin }");
    EXPECT_EQ(diplomatic_event_text(battle),
              "BattleResolved { attacker_won: true, attackers_lost: 3, defenders_lost: 4, ruins: 2 }");
    EXPECT_EQ(diplomatic_event_text(expedition), "ExpeditionDispatched { settlers: 9, motive: \"claim\" }");
}

}  // namespace
}  // namespace halvane
