#pragma once

class CSourceAsset;
class CSourceDataSet;

// Gives an asset just read to the data set: added, or, when an asset of its
// digest is already there (it gained that digest as it loaded), deleted with
// what it holds and that one answered (null when there is none).
CSourceAsset* AdoptLoadedAsset(CSourceDataSet& dataSet, CSourceAsset* asset);
