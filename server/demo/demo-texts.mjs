// Chapter titles and body text of the demo books, by category and script.
// Written for the demo; no text is taken from an edition of these works.

const arabicChapters = {
  1: ['سورة الفاتحة', 'سورة البقرة', 'سورة آل عمران', 'سورة النساء', 'سورة المائدة', 'سورة الأنعام'],
  2: ['كتاب الإيمان', 'كتاب العلم', 'كتاب الطهارة', 'كتاب الصلاة', 'كتاب الزكاة', 'كتاب الصيام'],
  3: ['كتاب الطهارة', 'كتاب الصلاة', 'كتاب الزكاة', 'كتاب الصوم', 'كتاب الحج', 'كتاب البيوع'],
  4: ['باب الإيمان بالله', 'باب الأسماء والصفات', 'باب القدر', 'باب النبوات', 'باب اليوم الآخر', 'باب الصحابة'],
  5: ['نسب النبي ﷺ', 'المولد الشريف', 'البعثة', 'الهجرة إلى المدينة', 'الغزوات', 'حجة الوداع'],
  6: ['باب الإخلاص', 'باب التوبة', 'باب الصبر', 'باب الشكر', 'باب الزهد', 'باب المحبة'],
  7: ['باب الكتاب', 'باب السنة', 'باب الإجماع', 'باب القياس', 'باب الاجتهاد', 'باب المقاصد'],
  8: ['باب الكلام', 'باب المعرب والمبني', 'باب النكرة والمعرفة', 'باب المبتدأ والخبر', 'باب الفاعل', 'باب الحال'],
  9: ['خلافة أبي بكر', 'خلافة عمر', 'خلافة عثمان', 'خلافة علي', 'الدولة الأموية', 'الدولة العباسية'],
  10: ['نزول القرآن', 'أسباب النزول', 'المكي والمدني', 'الناسخ والمنسوخ', 'المحكم والمتشابه', 'إعجاز القرآن'],
  11: ['مسائل الطهارة', 'مسائل الصلاة', 'مسائل النكاح', 'مسائل المعاملات', 'مسائل الوقف', 'مسائل متفرقة'],
  12: ['المطلع', 'في النسيب', 'في ذكر المولد', 'في المعجزات', 'في المناجاة', 'الخاتمة'],
};
const urduChapters = ['باب اول: مقدمہ', 'باب دوم: طہارت', 'باب سوم: نماز', 'باب چہارم: روزہ', 'باب پنجم: زکوٰۃ', 'باب ششم: اخلاق'];
const englishChapters = ['Introduction', 'The First Principles', 'Sources and Transmission', 'Practice and Example', 'Commentary', 'Conclusion'];

const arabicParagraphs = [
  'الحمد لله رب العالمين، والصلاة والسلام على نبينا محمد وعلى آله وصحبه أجمعين. أما بعد، فهذا باب نذكر فيه ما ورد في المسألة من الأدلة، ونبين أقوال أهل العلم فيها.',
  'قال المصنف رحمه الله: وينبغي لطالب العلم أن يبدأ بالأهم فالأهم، وأن يحفظ المتون قبل الشروح، وأن يلازم الشيوخ ويأخذ عنهم بالسند المتصل.',
  'وفي الباب أحاديث كثيرة، منها ما رواه الأئمة في الصحاح والسنن، ومنها ما في المسانيد والمعاجم، وسيأتي تفصيل ذلك في موضعه إن شاء الله تعالى.',
  'فإن قيل: ما وجه الجمع بين هذه الروايات؟ قلنا: يحمل الأول على الاستحباب والثاني على الجواز، وبذلك تجتمع الأدلة ولا يبطل شيء منها.',
];
const urduParagraphs = [
  'تمام تعریفیں اللہ رب العالمین کے لیے ہیں۔ اس باب میں ہم اس مسئلے کے دلائل اور اہل علم کے اقوال بیان کرتے ہیں۔',
  'طالب علم کو چاہیے کہ وہ اہم باتوں سے آغاز کرے، متون کو شروح سے پہلے یاد کرے اور اساتذہ کی صحبت اختیار کرے۔',
  'اس موضوع پر بہت سی احادیث وارد ہوئی ہیں جن کی تفصیل آئندہ صفحات میں آئے گی، ان شاء اللہ۔',
];
const englishParagraphs = [
  'This chapter gathers the reports that bear on the question and sets out what the scholars said about them, beginning with the clearest texts.',
  'The student is advised to begin with what matters most, to memorise the concise texts before their commentaries, and to read with a teacher.',
  'Many narrations are relevant here; their details follow in the coming pages, together with the reasons the scholars gave for each view.',
];

export function chapterTitles(work, volume, count) {
  const pool = work.language === 'urdu' ? urduChapters : work.language === 'english' ? englishChapters : arabicChapters[work.category] ?? arabicChapters[3];
  return Array.from({ length: count }, (_, i) => pool[((volume - 1) * count + i) % pool.length]);
}

export function bodyText(work, i) {
  const pool = work.language === 'urdu' ? urduParagraphs : work.language === 'english' ? englishParagraphs : arabicParagraphs;
  return [pool[i % pool.length], pool[(i + 1) % pool.length]];
}
