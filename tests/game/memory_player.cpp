/*
 * Plays a whole deal by choosing two cards, turning them and recording the result, until six pairs
 * or five misses are reached. Play and Lose share this loop and differ in how they choose; both
 * rely on SeeCards having placed the cards first. Turning a card walks the frame to it, presses
 * Enter and stores the face that appears, and later choices are made from those stored faces.
 * Every frame goes through Step, so a game that stops answering ends as Stuck within the frame
 * limit. Pairs, misses and faces are not reset between calls, so one player serves one deal.
 */
#include "tests/game/key_codes.h"
#include "tests/game/memory_player.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/link/game_code.h"
#include "runner/input/input_state.h"
#include "runner/object/instance.h"

namespace {

namespace object = game_assets::object;
namespace sprite = game_assets::sprite;
using game::Instance;

constexpr int kColumns = 6;
// The cards lie 130 pixels apart from x 90; the second row below y 200.
constexpr double kFirstX = 90, kColumnStep = 130, kSecondRowFrom = 200;
// Frames a turned card may take to show its face, and a missed pair to turn back (a second, and some).
constexpr int kTurnFrames = 6, kTurnBackFrames = 90;
// The player counts its own misses against this and does not read the game's counter, so it has to
// equal the tries the game gives.
constexpr int kTries = 5;

// Presses to the right from one card to another on the ring of twelve. Adding 12 mends the
// negative remainder: from 11 to 0, -11 % 12 is -11, which gives 1.
int Ring(int from, int to) { return ((to - from) % 12 + 12) % 12; }

}  // namespace

MemoryPlayer::MemoryPlayer(std::function<void()> step, std::function<std::vector<CInstance*>(int)> instances)
    : m_step(std::move(step)), m_instances(std::move(instances))
{
    // Zero could be a real picture number, so unseen cards need a negative mark.
    m_seen.fill(-1);
}

MemoryPlayer::~MemoryPlayer()
{
    // Tap releases its own key even when the frames run out, so a key is still down here only if
    // m_step threw in the middle of a press.
    for (uint32_t key = 0; key < 256; ++key)
        if (m_held[key]) IO_OnKeyUp(key);
}

bool MemoryPlayer::Stuck(const std::string& why)
{
    // The first reason is kept, since later ones only follow from it. Returning false lets callers
    // fail in one statement.
    if (m_failure.empty()) m_failure = why;
    return false;
}

bool MemoryPlayer::Step()
{
    if (m_frames >= m_limit) return Stuck("out of frames");
    m_step();
    ++m_frames;
    return true;
}

// The twelve cards by their place on the table (row by row, as the frame
// counts them), once each has been drawn.
bool MemoryPlayer::SeeCards()
{
    for (int wait = 0; wait < kTurnFrames; ++wait) {
        const std::vector<CInstance*> cards = m_instances(object::oCarta);
        bool drawn = cards.size() == kCards;
        m_cards.fill(nullptr);
        for (CInstance* card : cards) {
            // A card at (220, 290) is in column (220 - 90) / 130 = 1 and below y 200, so its place
            // is 1 + 6 = 7.
            const int column = static_cast<int>(std::lround((card->m_x - kFirstX) / kColumnStep));
            const int place = column + (card->m_y > kSecondRowFrom ? kColumns : 0);
            // The column is tested before m_cards[place] is read, which keeps a card off the grid
            // from indexing outside the array. Two cards on one place also fail here.
            if (column < 0 || column >= kColumns || m_cards[place] != nullptr) return Stuck("the cards are not two rows of six");
            m_cards[place] = card;
            drawn = drawn && game::GetOn(card, Instance::sprite).IsNumber();
        }
        if (drawn) return true;
        if (!Step()) return false;
    }
    return Stuck("no table of twelve cards on the screen");
}

// The picture a card shows: its back, or its face.
int MemoryPlayer::Face(int card) const { return static_cast<int>(game::GetOn(m_cards[card], Instance::sprite).Real()); }

bool MemoryPlayer::FaceUp(int card) const { return Face(card) != sprite::sVerso; }

// Where the frame stands.
int MemoryPlayer::Cursor() const
{
    const std::vector<CInstance*> controllers = m_instances(object::oMemoryGameControl);
    // With no controller the answer is -1, which MoveTo reports as a missing frame.
    if (controllers.empty()) return -1;
    return static_cast<int>(std::lround(game::GetOn(controllers.front(), Instance::mpos).Real()));
}

bool MemoryPlayer::Tap(uint32_t key)
{
    // One frame with the key down and one with it up, so that the same key can be pressed anew
    // next time. Each tap costs two frames.
    IO_OnKeyDown(key, false);
    m_held[key] = true;
    const bool stepped = Step();
    IO_OnKeyUp(key);
    m_held[key] = false;
    return stepped && Step();
}

// The frame walks through the cards in order, wrapping from the last to the
// first, and up or down to the other row: the fewest presses to the card.
bool MemoryPlayer::MoveTo(int card)
{
    for (int presses = 0; presses < kCards; ++presses) {
        // The frame's place is read again before every press, so a press the game missed is simply
        // made again.
        const int at = Cursor();
        if (at == card) return true;
        if (at < 0 || at >= kCards) return Stuck("no frame on the cards");
        // The card in the other row of the same column. From 1 to 8 it is 7 presses right, 5 left,
        // or 1 + 1 = 2 by way of card 7, so Down is pressed. The row is changed only when that is
        // strictly shorter.
        const int across = (at + kColumns) % kCards;
        const int right = Ring(at, card), left = Ring(card, at);
        const int viaRow = 1 + std::min(Ring(across, card), Ring(card, across));
        const uint32_t key = viaRow < std::min(right, left) ? (at < kColumns ? kDown : kUp) : right <= left ? kRight : kLeft;
        if (!Tap(key)) return false;
    }
    return Stuck("the frame does not reach card " + std::to_string(card));
}

bool MemoryPlayer::Turn(int card)
{
    if (!MoveTo(card) || !Tap(kEnter)) return false;
    for (int wait = 0; !FaceUp(card); ++wait) {
        if (wait == kTurnFrames) return Stuck("card " + std::to_string(card) + " does not turn");
        if (!Step()) return false;
    }
    // Stored only once the card is up, so the picture of the back never counts as a face.
    m_seen[card] = Face(card);
    return true;
}

// The game takes no confirm while a missed pair is showing, so the next Enter has to wait for
// this.
bool MemoryPlayer::WaitFaceDown(int a, int b)
{
    for (int wait = 0; FaceUp(a) || FaceUp(b); ++wait) {
        if (wait == kTurnBackFrames) return Stuck("a missed pair stays face up");
        if (!Step()) return false;
    }
    return true;
}

int MemoryPlayer::FirstUnseen() const
{
    for (int card = 0; card < kCards; ++card)
        if (m_seen[card] < 0) return card;
    return -1;
}

int MemoryPlayer::UnseenCount() const
{
    int count = 0;
    for (int card = 0; card < kCards; ++card) count += m_seen[card] < 0 ? 1 : 0;
    return count;
}

// A card seen before with the same face, not yet taken.
int MemoryPlayer::Partner(int card) const
{
    // Unseen cards all hold -1 and would match each other, hence the test for a face of 0 or more.
    for (int other = 0; other < kCards; ++other)
        if (other != card && !m_paired[other] && m_seen[other] >= 0 && m_seen[other] == m_seen[card]) return other;
    return -1;
}

MemoryPlayer::Outcome MemoryPlayer::Play(int frameLimit, bool retreat)
{
    m_limit = m_frames + frameLimit;
    if (!SeeCards()) return Outcome::Stuck;
    auto settle = [this](int a, int b) {
        if (m_seen[a] == m_seen[b]) {
            m_paired[a] = m_paired[b] = true;
            ++m_pairs;
            return true;
        }
        ++m_misses;
        // The fifth miss ends the game with its cards left up, so waiting for them to turn back
        // would only time out.
        return m_misses == kTries || WaitFaceDown(a, b);
    };
    while (m_pairs < kCards / 2 && m_misses < kTries) {
        int first = -1, second = -1;
        // A remembered pair costs no try, so it is taken before any new card is turned.
        for (int card = 0; card < kCards && first < 0; ++card) {
            if (!m_paired[card] && m_seen[card] >= 0 && Partner(card) >= 0) {
                first = card;
                second = Partner(card);
            }
        }
        if (first < 0) {
            first = FirstUnseen();
            if (first < 0) {
                Stuck("every card seen and no pair left");
                return Outcome::Stuck;
            }
            if (!Turn(first)) return Outcome::Stuck;
            second = Partner(first);
            // The first card's face is stored by now, so the unseen count leaves it out: a count
            // of 1 means the only card left must be its partner.
            if (second < 0) {
                // Two unseen cards left are each other's partner; more may hold a miss.
                if (retreat && m_misses == kTries - 1 && UnseenCount() > 1) return Tap(kEscape) ? Outcome::Left : Outcome::Stuck;
                second = FirstUnseen();
            }
        } else if (!Turn(first)) {
            return Outcome::Stuck;
        }
        if (!Turn(second) || !settle(first, second)) return Outcome::Stuck;
    }
    return m_pairs == kCards / 2 ? Outcome::Won : Outcome::Lost;
}

MemoryPlayer::Outcome MemoryPlayer::Lose(int frameLimit)
{
    m_limit = m_frames + frameLimit;
    if (!SeeCards()) return Outcome::Stuck;
    while (m_pairs < kCards / 2 && m_misses < kTries) {
        // A card seen and not taken, and another seen with a different face: a sure miss.
        int first = -1, second = -1;
        // Two open cards known to differ stay known after they turn back, so once found the same
        // two are turned every round.
        for (int a = 0; a < kCards && second < 0; ++a) {
            for (int b = a + 1; b < kCards && second < 0; ++b) {
                if (m_seen[a] >= 0 && m_seen[b] >= 0 && !m_paired[a] && !m_paired[b] && m_seen[a] != m_seen[b]) {
                    first = a;
                    second = b;
                }
            }
        }
        if (first < 0) first = FirstUnseen();
        if (first < 0 || !Turn(first)) return Outcome::Stuck;
        if (second < 0) {
            second = FirstUnseen();
            // With no unseen card left, the first card's partner is taken, and the round counts as
            // a pair.
            if (second < 0) second = Partner(first);
        }
        if (second < 0 || !Turn(second)) return Outcome::Stuck;
        if (m_seen[first] == m_seen[second]) {
            m_paired[first] = m_paired[second] = true;
            ++m_pairs;
        } else if (++m_misses < kTries && !WaitFaceDown(first, second)) {
            return Outcome::Stuck;
        }
    }
    // Won is possible even here: if 0 matches 1, 2 matches 3 and so on, each round turns up a pair
    // and no known difference ever arises.
    return m_pairs == kCards / 2 ? Outcome::Won : Outcome::Lost;
}
