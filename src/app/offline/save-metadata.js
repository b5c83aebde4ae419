// What the saved-book index records of a book: the shelves draw title,
// author, cover and volume numbers from it without the catalogue.

const first = (...values) => {
  for (const v of values) if (v !== undefined && v !== null && v !== '') return v;
  return undefined;
};

/** Index fields of a whole book, from a catalogue row or the server's work record. */
export function saveMetadata(book) {
  const b = book || {};
  return {
    title: first(b.title, b.title_arabic, ''),
    author: first(b.author_name, b.author, ''),
    category: first(b.category_name, b.category, ''),
    slug: first(b.slug, ''),
    coverUrl: first(b.thumbnail_url, b.cover_url, ''),
    language: first(b.language, 'arabic'),
    deathYear: first(b.author_death_hijri, b.death_year_hijri, ''),
    volumes: first(b.total_volume_count, typeof b.volumes === 'number' ? b.volumes : undefined, 1),
    isMultiVolume: Boolean(first(b.is_multi_volume, false)),
  };
}

/** Index fields of one saved volume of a multi-volume work. */
export function volumeMetadata(book, workId, volume, chosenCount) {
  const b = book || {};
  return {
    ...saveMetadata(b),
    volumes: first(b.total_volume_count, typeof b.volumes === 'number' ? b.volumes : undefined, chosenCount),
    isMultiVolume: true,
    volumeNumber: volume && volume.volume_number,
    groupId: String(workId),
  };
}
