// The host's session and world: what it delivers to a panel, what it does
// with the panel's commands, and the contract checks, driven by scripted
// panels that live in this test program (the session takes any export).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "check/cases/reproducer.h"
#include "mivo_events.h"
#include "play/player.h"
#include "process/debug_output.h"
#include "world/session.h"

using namespace mivo_host_emu;

namespace {

// What the scripted panel does; each test sets it before creating panels.
struct panel_script {
    std::function<void(mivo_client_callback*)> on_create;
    std::function<void*(mivo_client_callback*, void*, int)> on_exchange;
    std::function<void(mivo_client_callback*)> on_destroy;
};
panel_script script;

void* send(mivo_client_callback* host, const char* text) { return host->exchange(const_cast<char*>(text), 0); }

class scripted_panel : public mivo_client_callback {
public:
    explicit scripted_panel(mivo_client_callback* host) : host_(host) {
        if (script.on_create) script.on_create(host_);
    }
    ~scripted_panel() override {
        if (script.on_destroy) {
            script.on_destroy(host_);
        } else if (host_ != nullptr) {
            send(host_, "AS");
        }
    }
    void* MIVO_THISCALL exchange(void* data, int code) override {
        if (code == 5) {
            std::free(data);
            return nullptr;
        }
        return script.on_exchange ? script.on_exchange(host_, data, code) : nullptr;
    }

private:
    mivo_client_callback* host_;
};

mivo_client_callback* scripted_export(mivo_client_callback* host, const char*) { return new scripted_panel(host); }

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        script = panel_script{};
        module.load = scripted_export;
    }
    session& host() {
        if (!made) made.reset(new session(module, default_world(), MIVO_TEST_BIN_DIR, quiet, nullptr));
        return *made;
    }
    std::string breaches() {
        std::string all;
        for (const breach_record& b : host().contract().breaches()) all += b.message + "\n";
        return all;
    }

    loaded_module module;
    trace quiet{trace_format::none, nullptr};
    std::unique_ptr<session> made;
};

TEST_F(SessionTest, DeliversCompleteRecordsAndIntegers) {
    std::string seen;
    script.on_exchange = [&](mivo_client_callback*, void* data, int code) -> void* {
        if (code == 1) {
            const auto* status = static_cast<const router_status_event*>(data);
            seen += "status " + std::to_string(status->device) + " " + std::to_string(status->index) + " " +
                    std::to_string(std::strlen(status->text)) + ";";
        } else if (code == 2) {
            const auto* event = static_cast<const button_event*>(data);
            seen += std::string("button ") + event->panel + " " + event->control + " " + event->parts->name + " " +
                    event->parts->value + ";";
        } else if (code == 4 || code == 7) {
            seen += std::to_string(code) + ":" + std::to_string(reinterpret_cast<std::intptr_t>(data)) + ";";
        }
        return nullptr;
    };
    const panel_id who = host().create("");
    host().router_status(who, 12, 64, std::string(1000, 'x'));
    host().router_status(who, -3, -4, "");
    host().button(who, "1", "Sources", "index=3");
    host().timer_tick(who, 1);
    host().value_notice(who, -7);
    EXPECT_EQ(seen, "status 12 64 1000;status -3 -4 0;button 1 Sources index 3;4:1;7:-7;");
    EXPECT_EQ(breaches(), "");
}

// A consumer of the trace other than a stream takes the events themselves:
// every kind in order, its fields typed, stamped with the virtual time.
TEST_F(SessionTest, HandsTypedEventsToATraceSink) {
    struct recorder : trace_sink {
        std::vector<std::string> seen;
        void take(const trace_event& e) override {
            std::string line = std::to_string(e.time) + " #" + std::to_string(e.panel) + " " + kind_of(e);
            if (const auto* button = std::get_if<button_call>(&e.body)) line += " " + std::string(button->command);
            if (const auto* sent = std::get_if<send_event>(&e.body)) line += std::string(" ") + sent->text;
            if (const auto* tick = std::get_if<tick_call>(&e.body)) line += " " + std::to_string(tick->id);
            seen.push_back(line);
        }
    } sink;
    quiet.add_sink(sink);
    script.on_exchange = [](mivo_client_callback* h, void*, int code) -> void* {
        if (code == MIVO_BUTTON_EVENT) send(h, "ET 4 50");
        return nullptr;
    };
    const panel_id who = host().create("");
    host().button(who, "1", "Sources", "index=3");
    host().advance(50);
    made.reset();  // ends the panel while the sink still listens
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"0 #1 create", "0 #1 created", "0 #1 call index=3",
                                                   "0 #1 send ET 4 50", "0 #1 timer", "50 #1 call 4", "50 #1 destroy",
                                                   "50 #1 send AS", "50 #1 destroyed"}));
}

TEST_F(SessionTest, AWellBehavedPanelPassesEveryCheck) {
    script.on_create = [](mivo_client_callback* h) {
        void* reply = send(h, "SD 'Ostrel HD-SDI Router'");
        ASSERT_NE(reply, nullptr);
        EXPECT_STREQ(static_cast<const char*>(reply), "12 0");
        h->exchange(reply, 5);
        EXPECT_NE(send(h, "PS '1' 'Tavrin.mivo_ui'"), nullptr);
        void* ids = send(h, "XI '1' ''");
        EXPECT_STREQ(static_cast<const char*>(ids), "Sources,Mon_TALLY");
        h->exchange(ids, 5);
        send(h, "RR 12 64 64");
    };
    script.on_exchange = [](mivo_client_callback*, void*, int code) -> void* {
        if (code != 3) return nullptr;
        char* answer = static_cast<char*>(std::malloc(4));
        std::memcpy(answer, "abc", 4);
        return answer;
    };
    const panel_id who = host().create("");
    const request_answer answer = host().request(who, "return=all");
    EXPECT_TRUE(answer.present);
    EXPECT_EQ(answer.text, "abc");
    host().destroy(who);
    EXPECT_EQ(breaches(), "");
}

TEST_F(SessionTest, ReportsEachBreachOfTheContract) {
    static mivo_client_callback* kept_host = nullptr;
    const struct {
        const char* name;
        std::function<void(panel_script&)> arrange;
        std::function<void(session&)> drive;
        const char* breach;
    } cases[] = {
        {"hands back null",
         [](panel_script& s) { s.on_create = [](mivo_client_callback* h) { h->exchange(nullptr, 5); }; }, nullptr,
         "handed back a null pointer"},
        {"hands back a stranger",
         [](panel_script& s) {
             s.on_create = [](mivo_client_callback* h) {
                 static void* stranger = std::malloc(4);  // never a reply of the host's
                 h->exchange(stranger, 5);
             };
         },
         nullptr, "handed back a pointer the host never gave as a reply"},
        {"hands back the layout reply",
         [](panel_script& s) {
             s.on_create = [](mivo_client_callback* h) { h->exchange(send(h, "PS '1' 'Tavrin.mivo_ui'"), 5); };
         },
         nullptr, "handed back the reply \"loaded\" of PS, which stays the host's"},
        {"sends code 9",
         [](panel_script& s) { s.on_create = [](mivo_client_callback* h) { h->exchange(nullptr, 9); }; }, nullptr,
         "sent code 9; a panel sends only 0 and 5"},
        {"sends a null text",
         [](panel_script& s) { s.on_create = [](mivo_client_callback* h) { h->exchange(nullptr, 0); }; }, nullptr,
         "sent code 0 with a null text"},
        {"answers with an empty block",
         [](panel_script& s) {
             s.on_exchange = [](mivo_client_callback*, void*, int code) -> void* {
                 return code == 3 ? std::calloc(1, 1) : nullptr;
             };
         },
         [](session& h) { h.request(1, "x"); }, "an empty answer came as a block"},
        {"writes into the button record",
         [](panel_script& s) {
             s.on_exchange = [](mivo_client_callback*, void* data, int code) -> void* {
                 if (code == 2) static_cast<button_event*>(data)->hostWord1 = 99;
                 return nullptr;
             };
         },
         [](session& h) { h.button(1, "1", "Sources", "index=3"); }, "wrote into the host's button event record"},
        {"returns a result for a report",
         [](panel_script& s) {
             s.on_exchange = [](mivo_client_callback*, void* data, int code) -> void* {
                 return code == 1 ? data : nullptr;
             };
         },
         [](session& h) { h.router_status(1, 12, 64, "x"); }, "code 1 returned a non-null result"},
        {"never says goodbye", [](panel_script& s) { s.on_destroy = [](mivo_client_callback*) {}; },
         [](session& h) { h.destroy(1); }, "destroyed without sending the close notice AS"},
        {"calls another panel's host",
         [](panel_script& s) {
             kept_host = nullptr;
             s.on_create = [](mivo_client_callback* h) {
                 if (kept_host != nullptr) send(kept_host, "RU 12");
                 kept_host = h;
             };
         },
         [](session& h) { h.create(""); }, "called its host during the host's call into panel #2"},
        {"calls its host on its own",
         [](panel_script& s) { s.on_create = [](mivo_client_callback* h) { kept_host = h; }; },
         [](session&) { send(kept_host, "RU 12"); }, "called the host outside any call of the host into the panel"},
        {"throws out of exchange",
         [](panel_script& s) {
             s.on_exchange = [](mivo_client_callback*, void*, int code) -> void* {
                 if (code == 7) throw std::runtime_error("no");
                 return nullptr;
             };
         },
         [](session& h) { h.value_notice(1, 1); }, "an exception left the panel's exchange (code 7)"},
        // Running out of memory in a call may be the host's doing: never the module's exception.
        {"runs out of memory in exchange",
         [](panel_script& s) {
             s.on_exchange = [](mivo_client_callback*, void*, int code) -> void* {
                 if (code == 7) throw std::bad_alloc();
                 return nullptr;
             };
         },
         [](session& h) { h.value_notice(1, 1); },
         "host fault: the process ran out of memory during the panel's exchange (code 7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        made.reset();
        script = panel_script{};
        c.arrange(script);
        host().create("");
        if (c.drive) c.drive(host());
        host().destroy_all();
        EXPECT_NE(breaches().find(c.breach), std::string::npos) << breaches();
    }
}

// Command texts have no length limit: a tally of 70,000 characters is read
// to its NUL, performed and kept for the expectations.
TEST_F(SessionTest, ReadsACommandTextOfAnyLength) {
    const std::string status(70000, 's');
    script.on_create = [](mivo_client_callback* h) { send(h, "PS '1' 'Tavrin.mivo_ui'"); };
    script.on_exchange = [&](mivo_client_callback* h, void* data, int code) -> void* {
        if (code == 1)
            send(h, ("TP 'text=" + std::string(static_cast<router_status_event*>(data)->text) + "' '1' 'Mon_TALLY'")
                        .c_str());
        return nullptr;
    };
    const panel_id who = host().create("");
    host().router_status(who, 12, 64, status);
    const std::vector<std::string> sent = host().view().unread(who);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back().size(), status.size() + 26);
    const control* tally = host().view().find_panel(who, "1")->find("Mon_TALLY");
    EXPECT_EQ(*tally->value("text"), status);
    EXPECT_EQ(breaches(), "");
}

// The host never ends a panel while a call into a panel runs: a request to
// do so from inside the panel's own call is refused as the host's fault.
TEST_F(SessionTest, NeverEndsAPanelDuringACall) {
    script.on_exchange = [this](mivo_client_callback*, void*, int code) -> void* {
        if (code == 7) host().destroy(1);
        return nullptr;
    };
    const panel_id who = host().create("");
    host().value_notice(who, 1);
    EXPECT_TRUE(host().alive(who));
    EXPECT_NE(breaches().find("host fault: panel #1 was to be ended while a call of panel #1 was running"),
              std::string::npos);
}

// Every call checks the replies still out, so the ledger must hold only what
// is out: with thousands of panels made, queried and ended, it stays small.
TEST_F(SessionTest, TheLedgerForgetsRepliesOnceHandedBack) {
    script.on_create = [](mivo_client_callback* h) {
        h->exchange(send(h, "SD 'Ostrel HD-SDI Router'"), 5);
        send(h, "PS '1' 'Tavrin.mivo_ui'");
    };
    for (int i = 0; i < 3000; ++i) {
        const panel_id who = host().create("");
        if (i % 2 == 0) host().destroy(who);
    }
    EXPECT_LE(host().contract().ledger().held(), reply_ledger::recent_kept + 1);
    EXPECT_EQ(breaches(), "");
}

// A replay keeps the texts a panel sent only while a later step can read
// them: those of an older panel object and those after the last "sent",
// "nothing" or "forget" go, so memory does not grow with the steps.
TEST_F(SessionTest, APlayKeepsTextsOnlyWhileAStepCanReadThem) {
    script.on_create = [](mivo_client_callback* h) { send(h, "RU 5"); };
    const std::string path = ::testing::TempDir() + "keeps_texts.scenario";
    std::ofstream(path) << "start\nsent RU 5\nstart\nstart\nstart\n";
    input_error error;
    scenario_outline outline;
    ASSERT_TRUE(check_scenario(path, error, &outline)) << error.message;
    EXPECT_EQ(outline.last_text_check, 2);

    const play_result played = play_scenario_file(path, host(), nullptr, play_settings(), &outline);
    EXPECT_EQ(played.met, 1);
    EXPECT_EQ(played.unmet, 0);
    for (panel_id who = 1; who <= 4; ++who) EXPECT_TRUE(host().view().unread(who).empty()) << "panel object " << who;

    // Without the outline the newest panel object keeps what it sent.
    session again(module, default_world(), MIVO_TEST_BIN_DIR, quiet, nullptr);
    play_scenario_file(path, again, nullptr);
    EXPECT_EQ(again.view().unread(4), (std::vector<std::string>{"RU 5", "AS"}));
    EXPECT_EQ(breaches(), "");
}

// The module's debug output, as the host's hook hands it on: a trace record
// of the panel object being called, of none outside a call; a text from
// another thread, or with nobody listening, is left to the platform's output.
TEST_F(SessionTest, TakesTheModulesDebugTextsIntoTheTrace) {
    struct recorder : trace_sink {
        std::vector<std::string> seen;
        void take(const trace_event& e) override {
            if (const auto* text = std::get_if<debug_event>(&e.body))
                seen.push_back("#" + std::to_string(e.panel) + " " + std::string(text->text));
        }
    } sink;
    std::vector<bool> taken;
    script.on_create = [&](mivo_client_callback*) {
        taken.push_back(debug_output_receiver::hand_on("made"));
        bool elsewhere = true;
        std::thread other([&] { elsewhere = debug_output_receiver::hand_on("from another thread"); });
        other.join();
        taken.push_back(elsewhere);
    };
    host();
    EXPECT_FALSE(debug_output_receiver::hand_on("nobody listens"));
    quiet.add_sink(sink);
    host().create("");
    EXPECT_TRUE(debug_output_receiver::hand_on("between calls"));
    made.reset();
    EXPECT_FALSE(debug_output_receiver::hand_on("no session"));
    quiet.remove_sink(sink);
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"#1 made", "#0 between calls"}));
    EXPECT_EQ(taken, (std::vector<bool>{true, false}));
}

// A module on the base library loaded by this program. Natively the program
// offers no hook, so the stand-in writes to standard error, session or not;
// on Windows the loader catches the debug string call for the session.
TEST(DebugOutputTest, AModuleWithoutTheHostsHookWritesWhereThePlatformDoes) {
    loaded_module probe;
    std::string error;
    ASSERT_TRUE(load_module(MIVO_TEST_BIN_DIR "/probe_debug" MIVO_TEST_MODULE_SUFFIX, probe, error)) << error;
    struct recorder : trace_sink {
        std::string seen;
        void take(const trace_event& e) override {
            if (const auto* text = std::get_if<debug_event>(&e.body)) seen += std::string(text->text) + "\n";
        }
    } sink;
    trace traced;
    traced.add_sink(sink);
    ::testing::internal::CaptureStderr();
    {
        session host(probe, default_world(), MIVO_TEST_BIN_DIR, traced, nullptr);
        host.create("");
    }
    const std::string written = ::testing::internal::GetCapturedStderr();
#if defined(_WIN32)
    EXPECT_EQ(sink.seen, "made a panel\nending\n");
    EXPECT_EQ(written, "");
#else
    EXPECT_EQ(sink.seen, "");
    EXPECT_EQ(written, "made a panel\nending\n");
#endif
}

// A call into the host from another thread is refused at once, during a
// call into the panel and while the host is idle: nothing is performed, no
// text kept, and the session's own thread reports one breach, at the end of
// the call it came in or before the next one.
TEST_F(SessionTest, RefusesCallsFromAnotherThread) {
    static mivo_client_callback* kept_host = nullptr;
    static void* foreign_result = nullptr;
    script.on_create = [](mivo_client_callback* h) { kept_host = h; };
    script.on_exchange = [](mivo_client_callback* h, void*, int code) -> void* {
        if (code == 7) std::thread([h] { foreign_result = send(h, "RC 12 9 64 ',' 0"); }).join();
        return nullptr;
    };
    const std::string refused = "called the host from another thread (code 0, refused: nothing performed)";
    const panel_id who = host().create("");
    foreign_result = reinterpret_cast<void*>(1);
    host().value_notice(who, 1);
    EXPECT_EQ(foreign_result, nullptr);
    EXPECT_EQ(breaches(), refused + "\n");

    // While no call runs: noted only, reported before the next call.
    std::thread([] { foreign_result = send(kept_host, "SD 'Ostrel HD-SDI Router'"); }).join();
    EXPECT_EQ(foreign_result, nullptr);
    EXPECT_EQ(host().contract().breaches().size(), 1u);
    host().timer_tick(who, 1);
    EXPECT_EQ(breaches(), refused + "\n" + refused + "\n");
    EXPECT_EQ(host().view().find_router(12)->routed[63], 16);
    EXPECT_TRUE(host().view().unread(who).empty());
}

// A panel whose one timer sends "ET 2" at every tick of a long wait: within
// it only the texts a later step can read are kept, as many as the "sent"
// steps before the next "forget", "start" or "nothing" take, and a hundred
// more for that "nothing" to show; it counts the rest. `before` are the
// steps ahead of that wait; returns the outline the check made.
scenario_outline play_a_long_wait(session& host, const std::string& name, const std::string& before) {
    script.on_create = [](mivo_client_callback* h) { send(h, "ET 1 1"); };
    script.on_exchange = [](mivo_client_callback* h, void*, int code) -> void* {
        if (code == 4) send(h, "ET 2");
        return nullptr;
    };
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << "start\n" << before << "wait 1000\nsent ET 2\nsent ET 2\nnothing\nwait 5000\n";
    input_error error;
    scenario_outline outline;
    EXPECT_TRUE(check_scenario(path, error, &outline)) << error.message;
    play_settings settings;
    settings.keep_unmet = true;
    const play_result played = play_scenario_file(path, host, nullptr, settings, &outline);
    EXPECT_EQ(played.met, 2);
    EXPECT_EQ(played.unmet_list.size(), 1u);
    const std::string got = played.unmet_list.empty() ? std::string() : played.unmet_list[0].got;
    EXPECT_EQ(got.rfind("998: ET 2 | ", 0), 0u) << got.substr(0, 80);
    EXPECT_EQ(std::count(got.begin(), got.end(), '|'), 100);
    EXPECT_NE(got.find(" | ... (898 more, not kept)"), std::string::npos);
    return outline;
}

TEST_F(SessionTest, APlayKeepsOnlyTheTextsLaterStepsCanRead) {
    play_a_long_wait(host(), "bounded_texts.scenario", "forget\n");
    EXPECT_TRUE(host().view().unread(1).empty());
    EXPECT_EQ(host().unread_not_kept(1), 0u);
}

// A file with more stretches than the outline keeps is read ahead of its
// play: the same texts are kept as from the outline's stretches.
TEST_F(SessionTest, APlayReadsAheadTheStretchesOfAFileWithManyOfThem) {
    std::string forgets;
    for (std::size_t i = 0; i <= scenario_outline::most_stretches; ++i) forgets += "forget\n";
    const scenario_outline outline = play_a_long_wait(host(), "many_stretches.scenario", forgets);
    EXPECT_TRUE(outline.read_ahead);
    EXPECT_TRUE(outline.stretches.empty());
}

// The unread texts are a ring of reused slots: taking and adding around its
// end, and growing it while it wraps, keeps the oldest first.
TEST(TextQueue, KeepsTheOrderAcrossWrapAndGrowth) {
    text_queue queue;
    std::deque<std::string> model;
    int next = 0;
    const auto add = [&](int count) {
        for (int i = 0; i < count; ++i, ++next) {
            const std::string text =
                "text " + std::to_string(next) + std::string(static_cast<std::size_t>(next % 40), '.');
            queue.push_back(text);
            model.push_back(text);
        }
    };
    const auto take = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_FALSE(queue.empty());
            EXPECT_EQ(queue.front(), model.front());
            queue.pop_front();
            model.pop_front();
        }
    };
    for (const int round : {3, 5, 1, 9, 17, 2}) {  // each round wraps, some grow the ring
        add(round + 2);
        ASSERT_EQ(queue.size(), model.size());
        for (std::size_t i = 0; i < model.size(); ++i) EXPECT_EQ(queue.at(i), model[i]) << "round " << round;
        take(round);
    }
    queue.clear();
    EXPECT_TRUE(queue.empty());
    add(1);
    EXPECT_EQ(queue.front(), model.back());
}

// ---- the world, driven with commands directly

class WorldTest : public ::testing::Test {
protected:
    host_reply perform(panel_id who, const std::string& text) {
        read_command command;
        std::string problem;
        EXPECT_TRUE(split_command_text(text, command, problem) && check_command_form(command, problem)) << problem;
        return the_world.perform(who, command);
    }
    // The pending reports as "who:index=text" and clears them.
    std::string take_reports() {
        std::string all;
        for (const status_report& r : the_world.pending())
            all += std::to_string(r.who) + ":" + std::to_string(r.index) + "=" + r.text + " ";
        the_world.pending().clear();
        return all;
    }

    // The refusals since the last call, one message a line, and forgets them.
    std::string take_refusals() {
        std::string all;
        for (std::size_t i = refusals_taken; i < books.refusals().size(); ++i)
            all += books.refusals()[i].message + "\n";
        refusals_taken = books.refusals().size();
        return all;
    }

    trace quiet{trace_format::none, nullptr};
    contract_log books{quiet, nullptr};
    std::size_t refusals_taken = 0;
    world the_world{default_world(), MIVO_TEST_BIN_DIR, quiet, books};
};

TEST_F(WorldTest, AnswersQueriesFromTheRegistryAndTheControls) {
    const panel_id who = the_world.add_space();
    EXPECT_EQ(perform(who, "SD 'Ostrel HD-SDI Router'").text, "12 0");
    EXPECT_FALSE(perform(who, "SD 'Unknown'").present);
    EXPECT_FALSE(perform(who, "XI '1' ''").present);  // no panel loaded yet
    EXPECT_EQ(perform(who, "PS '1' 'Tavrin.mivo_ui'").text, "loaded");
    EXPECT_FALSE(perform(who, "PS '2' 'Tavrin.mivo_ui'").present);  // the file has no panel 2
    EXPECT_FALSE(perform(who, "PS '1' 'none.mivo_ui'").present);
    EXPECT_EQ(perform(who, "XI '1' 'Mon'").text, "Mon_TALLY");
    EXPECT_EQ(perform(who, "XI '1' 'alm_'").text, "");
    perform(who, "TP 'select=4' '1' 'Sources'");
    perform(who, "TP 'select=99' '1' 'Sources'");  // no such item: ignored
    perform(who, "TP 'blink=1' '1' 'Sources'");
    EXPECT_EQ(perform(who, "TG '1' 'Sources' 'select'").text, "select=4");
    EXPECT_EQ(perform(who, "TG '1' 'Sources' 'all'").text, "select=4,blink=1");
    EXPECT_EQ(perform(who, "TG '1' 'Sources' 'text'").text, "text=");
    EXPECT_FALSE(perform(who, "TG '1' 'Nowhere' 'text'").present);
    perform(who, "TP 'select=-1' '1' 'Sources'");
    EXPECT_EQ(perform(who, "TG '1' 'Sources' 'select'").text, "select=-1");
}

TEST_F(WorldTest, ReportsRouterStatusToWatchersOnly) {
    const int first = the_world.add_space();
    const int second = the_world.add_space();
    perform(first, "RR 12 60 62");
    perform(second, "RR 12 61 61");
    perform(first, "RC 12 5 61 ',' 0");
    EXPECT_EQ(take_reports(), "1:61=SRC 5 2:61=SRC 5 ");
    perform(first, "RR 12 70 70");  // replaces 60..62
    perform(first, "RC 12 6 61 ',' 0");
    EXPECT_EQ(take_reports(), "2:61=SRC 6 ");
    perform(first, "RR 12 60 64 'ADD'");
    perform(first, "RR 12 61 61 'ADD'");  // overlapping ranges report once
    perform(first, "RC 12 7 61 ',' 0");
    EXPECT_EQ(take_reports(), "1:61=SRC 7 2:61=SRC 7 ");
    perform(first, "RU 12");
    perform(first, "RC 12 8 70 ',' 0");
    perform(first, "RC 12 17 61 ',' 0");  // no source 17: refused
    EXPECT_EQ(take_reports(), "");
    perform(first, "RP 12 127 2147483647");  // bounded by the router's 128 destinations
    EXPECT_EQ(take_reports(), "1:127=SRC 15 1:128=SRC 16 ");
    perform(first, "RP 13 1 1");
    EXPECT_EQ(take_reports(), "");
}

TEST_F(WorldTest, TicksTimersInTimeOrderUntilStopped) {
    const panel_id who = the_world.add_space();
    perform(who, "ET 1 100");
    perform(who, "ET 2 150");
    std::string ticks;
    std::int64_t at = 0;
    int whose = 0;
    std::int32_t id = 0;
    while (the_world.next_tick(300, at, whose, id)) ticks += std::to_string(id) + "@" + std::to_string(at) + " ";
    EXPECT_EQ(ticks, "1@100 2@150 1@200 1@300 2@300 ");
    the_world.set_now(300);
    perform(who, "ET 1 50");  // running again: restarts from now
    perform(who, "ET 2");
    ticks.clear();
    while (the_world.next_tick(400, at, whose, id)) ticks += std::to_string(id) + "@" + std::to_string(at) + " ";
    EXPECT_EQ(ticks, "1@350 1@400 ");
    perform(who, "ET 1 -1");  // a negative interval stops it too
    EXPECT_FALSE(the_world.earliest_tick(at));
}

// Every command the world cannot carry out as asked is one refusal with its
// reason; what it carries out (a stop of what does not run, a lookup
// answered with nothing) is none.
TEST_F(WorldTest, RefusesWhatItCannotCarryOut) {
    const panel_id who = the_world.add_space();
    perform(who, "PS '1' 'Tavrin.mivo_ui'");
    const std::string bin = MIVO_TEST_BIN_DIR;
    struct row {
        const char* command;
        std::string refusal;  // empty: none
    };
    const row rows[] = {
        {"RR 12 14 11", "RR: indexes 14 to 11 of device 12 are an inverted range: no index is in it"},
        {"RR 7 1 4", "RR: no router at device 7: nothing is reported"},
        {"RR 12 120 130 'ADD'", "RR: router 12 has destinations 1 to 128; indexes 120 to 130 reach past them"},
        {"RR 12 1 128", ""},
        {"RP 12 0 3", "RP: router 12 has destinations 1 to 128; indexes 0 to 3 reach past them"},
        {"RP 12 5 4", "RP: indexes 5 to 4 of device 12 are an inverted range: no index is in it"},
        {"RP 9 1 1", "RP: no router at device 9: nothing is reported"},
        {"RC 12 17 61 ',' 0", "RC refused: router 12 has sources 1 to 16"},
        {"RC 12 1 129 ',' 0", "RC refused: router 12 has destinations 1 to 128"},
        {"RC 9 1 1 ',' 0", "RC refused: no router at device 9"},
        {"TP 'text=a' '1' 'Nowhere'", "TP: no control \"Nowhere\" on panel \"1\""},
        {"TP 'text=a' '2' 'Sources'", "TP: no control \"Sources\" on a loaded panel \"2\""},
        {"TP 'select=99' '1' 'Sources'", "TP: selector \"Sources\" has no item \"99\"; the selection stays"},
        {"TP 'select=-1' '1' 'Sources'", ""},
        {"XI '2' ''", "XI: no loaded panel \"2\""},
        {"TG '1' 'Nowhere' 'text'", "TG: no control \"Nowhere\" on a loaded panel \"1\""},
        {"PS '2' 'Tavrin.mivo_ui'", "PS: layout not loaded: " + bin + "/Tavrin.mivo_ui has no panel \"2\""},
        {"PS '1' 'none.mivo_ui'", "PS: layout not loaded: no file " + bin + "/none.mivo_ui"},
        {"ET 3 -5", "ET: timer 3: an interval of -5 ms cannot be (ET ID or an interval of 0 stops a timer); it stops"},
        {"ET 4", ""},
        {"ET 4 0", ""},
        {"RU 40", ""},
        {"SD 'Unknown'", ""},
    };
    for (const row& each : rows) {
        perform(who, each.command);
        EXPECT_EQ(take_refusals(), each.refusal.empty() ? "" : each.refusal + "\n") << each.command;
    }
    EXPECT_EQ(books.refusal_count(), 17u);
    for (const refusal_record& each : books.refusals()) EXPECT_EQ(each.who, who);
}

// A replay fails "the same way" by the failure's kind, never by the place
// text a replay adds: a crash in the host's loop, a breach whose quoted
// texts and numbers differ, and what must still tell two failures apart.
TEST(ReproducerTest, MatchesTheFailureKindNotThePlace) {
    const auto crash = [](const std::string& line) {
        case_result r;
        r.status = case_status::crashed;
        r.doing = line.substr(line.find(" during ") + 8);
        r.detail = line + " (step 3: pick 1 Sources 2)";
        return r;
    };
    const auto breach = [](const std::string& message) {
        case_result r;
        r.status = case_status::failed;
        r.breaches.push_back(breach_count{message, 1});
        r.detail = "a contract breach";
        return r;
    };
    // A case failed by its warnings (--strict), the first of them `message`.
    const auto refused = [](const std::string& message) {
        case_result r;
        r.status = case_status::failed;
        r.strict_failure = true;
        r.warnings.push_back(breach_count{message, 1});
        r.detail = "a command the host refused (--strict)";
        return r;
    };
    const auto hang = [](const std::string& doing, const char* call_hang = "") {
        case_result r;
        r.status = case_status::hung;
        r.doing = doing;
        r.call_hang = call_hang;
        return r;
    };
    struct row {
        const char* what;
        case_result original, replay;
        bool same;
    };
    const row rows[] = {
        {"a crash in the host's loop",
         crash("the host failed (a fault of mivo_host) (signal 11) during the host's loop"),
         crash("the host failed (a fault of mivo_host) (signal 11) during the host's loop at t.scenario:4"), true},
        {"a crash in a report from the loop",
         crash("the module crashed (signal 11) during code 1 (router status) into panel #1"),
         crash("the module crashed (signal 11) during code 1 (router status) into panel #2 at t.scenario: at the end"),
         true},
        {"another signal", crash("the module crashed (signal 11) during code 1 (router status) into panel #1"),
         crash("the module crashed (signal 6) during code 1 (router status) into panel #1 at t.scenario:2"), false},
        {"the host, not the module", crash("the module crashed (signal 11) during the host's loop"),
         crash("the host failed (a fault of mivo_host) (signal 11) during the host's loop at t.scenario:2"), false},
        {"another call", crash("the module crashed (signal 11) during code 1 (router status) into panel #1"),
         crash("the module crashed (signal 11) during code 2 (button event) into panel #1 at t.scenario:2"), false},
        {"a breach with other texts and numbers", breach("malformed command text \"RC 12  3 64 ',' 0\": two spaces"),
         breach("malformed command text \"RC 9  16 1 ',' 0\": two spaces"), true},
        {"a breach with a word's apostrophe", breach("the panel wrote into the host's record of 'x'"),
         breach("the panel wrote into the host's record of 'yy'"), true},
        {"another breach", breach("unknown command word ZZ in \"ZZ 2\""),
         breach("the panel wrote into the host's button event record"), false},
        {"a warning with other numbers", refused("RC refused: router 12 has sources 1 to 16"),
         refused("RC refused: router 7 has sources 1 to 8"), true},
        {"another warning", refused("RC refused: router 12 has sources 1 to 16"),
         refused("TP: no control \"Nowhere\" on panel \"W\""), false},
        {"a breach for a warning", refused("RC refused: router 12 has sources 1 to 16"),
         breach("RC refused: router 12 has sources 1 to 16"), false},
        {"a hang", hang("code 7 (value notice) into panel #1"), hang("code 7 (value notice) into panel #1"), true},
        {"a hang in another call", hang("code 7 (value notice) into panel #1"),
         hang("code 4 (timer tick) into panel #1"), false},
        {"a hang in one call", hang("code 7 (value notice) into panel #1", "no return within 2000 ms"),
         hang("code 7 (value notice) into panel #1", "no return within 2000 ms"), true},
        {"a hang in one call against the case's time",
         hang("code 7 (value notice) into panel #1", "no return within 2000 ms"),
         hang("code 7 (value notice) into panel #1"), false},
        {"a crash against a hang", crash("the module crashed (signal 11) during code 7 (value notice) into panel #1"),
         hang("code 7 (value notice) into panel #1"), false},
    };
    for (const row& each : rows) EXPECT_EQ(same_failure(each.original, each.replay), each.same) << each.what;
}

}  // namespace
