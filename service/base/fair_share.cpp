/*
 * Decides whether a client may take more, and keeps the totals that this rests on. Add and Remove
 * must come in pairs with equal counts.
 */
#include "fair_share.h"

#include <algorithm>

bool ShareAdmits(const Share& share, uint64_t more) {
  const uint64_t most = share.othersWant ? HalfOf(share.size) : share.size;
  // Subtracting, rather than adding, keeps large counts from overflowing.
  if (more > most || share.mine > most - more) return false;
  // With size 10, a client holding all 10 counts as 5, so another may still take 5.
  const uint64_t mine = std::min(share.mine + more, HalfOf(share.size));
  return share.others <= share.size && mine <= share.size - share.others;
}

Share ClientShares::For(std::string_view client) const {
  auto found = clients_.find(std::string(client));
  const Holding mine = found == clients_.end() ? Holding{} : found->second;
  const size_t others = clients_.size() - (found == clients_.end() ? 0 : 1);
  return {size_, mine.held, counted_ - Counted(mine.held), others > 0};
}

void ClientShares::Add(std::string_view client, uint64_t count) {
  Holding& holding = clients_[std::string(client)];
  // The capped share is taken off and put back, since 4 plus 3 of 10 raises it only to 5.
  counted_ -= Counted(holding.held);
  holding.held += count;
  ++holding.holds;
  counted_ += Counted(holding.held);
  held_ += count;
}

void ClientShares::Remove(std::string_view client, uint64_t count) {
  auto found = clients_.find(std::string(client));
  if (found == clients_.end()) return;
  Holding& holding = found->second;
  count = std::min(count, holding.held);
  counted_ -= Counted(holding.held);
  holding.held -= count;
  counted_ += Counted(holding.held);
  held_ -= count;
  // The last hold decides, not a held count of 0.
  if (--holding.holds == 0) clients_.erase(found);
}
