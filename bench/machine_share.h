#pragma once
// What the machine gave a stretch of a race: the share of its processors'
// time taken by other guests of the host ("steal" in /proc/stat) and the load
// average when the stretch began. On a shared virtual machine the rates of
// both sides move with these, so a race prints them beside its rates.
#include <cstdio>
#include <fstream>
#include <string>

class MachineShare {
public:
    MachineShare() : m_start(Read()), m_load(LoadNow()) {}

    // Stolen share, in percent of all processor time, since this was made.
    double StolenPercent() const
    {
        const Times now = Read();
        const double total = static_cast<double>(now.total - m_start.total);
        return total > 0 ? 100.0 * static_cast<double>(now.steal - m_start.steal) / total : 0.0;
    }

    // The one-minute load average when this was made.
    double LoadAtStart() const { return m_load; }

private:
    struct Times {
        unsigned long long total = 0;
        unsigned long long steal = 0;
    };

    static Times Read()
    {
        // "cpu  user nice system idle iowait irq softirq steal guest guest_nice"
        std::ifstream stat("/proc/stat");
        std::string cpu;
        unsigned long long field[8] = {};
        stat >> cpu;
        for (unsigned long long& value : field) stat >> value;
        Times times;
        if (!stat || cpu != "cpu") return times;
        for (const unsigned long long value : field) times.total += value;
        times.steal = field[7];
        return times;
    }

    static double LoadNow()
    {
        std::ifstream loadavg("/proc/loadavg");
        double load = 0;
        loadavg >> load;
        return load;
    }

    Times m_start;
    double m_load;
};
