#pragma once
// A player for the memory game of the bonus stages that only presses keys:
// the arrows move the frame over the cards, Enter turns the framed card and
// Escape leaves. It looks at the room as the screen shows it (where each
// card lies, which picture each card shows, where the frame stands) and
// remembers every face it has seen; a face-down card shows only its back,
// so what it knows of a card it learnt while that card was face up.
//
// Its play is the fair one: a pair it remembers is taken at once; else it
// turns a card it has never seen, and then that card's remembered partner or,
// when it has none, a second unseen card. With perfect memory this still
// loses on a few deals in two hundred (five misses in a row, each second card
// the partner of a card seen before); a careful player does not risk the last
// try on such a deal but leaves, to be dealt again.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CInstance;

class MemoryPlayer {
public:
    enum class Outcome {
        Won,    // every pair found
        Lost,   // the tries used up
        Left,   // left with the back key before a last try that could miss
        Stuck,  // the game did not answer the keys (Failure() tells how)
    };

    // step runs one frame of the game; instances lists the live instances of an object.
    MemoryPlayer(std::function<void()> step, std::function<std::vector<CInstance*>(int)> instances);
    ~MemoryPlayer();

    // Plays the game on the screen from its deal to its end, within
    // frameLimit frames. With retreat false it plays the last try whatever
    // the risk, and may lose. It returns as soon as the ending is on the
    // screen (the last pair or the last miss face up); the way back to the
    // map is the game's.
    Outcome Play(int frameLimit, bool retreat = true);
    // Throws the game: turns cards it knows to differ until the tries are gone.
    Outcome Lose(int frameLimit);

    int Misses() const { return m_misses; }
    int Pairs() const { return m_pairs; }
    int Frames() const { return m_frames; }
    const std::string& Failure() const { return m_failure; }

private:
    static constexpr int kCards = 12;

    bool Step();
    bool SeeCards();
    bool FaceUp(int card) const;
    int Face(int card) const;
    int Cursor() const;
    bool Tap(uint32_t key);
    bool MoveTo(int card);
    bool Turn(int card);
    bool WaitFaceDown(int a, int b);
    int FirstUnseen() const;
    int Partner(int card) const;
    int UnseenCount() const;
    bool Stuck(const std::string& why);

    std::function<void()> m_step;
    std::function<std::vector<CInstance*>(int)> m_instances;
    std::array<CInstance*, kCards> m_cards{};
    // The face each card showed when it was last seen face up (-1 never seen).
    std::array<int, kCards> m_seen{};
    std::array<bool, kCards> m_paired{};
    bool m_held[256] = {};
    int m_frames = 0, m_limit = 0;
    int m_misses = 0, m_pairs = 0;
    std::string m_failure;
};
