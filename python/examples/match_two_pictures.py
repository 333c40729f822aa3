"""Matches two pictures with rtsurf and draws the matches: match_two_pictures.py FIRST SECOND OUTPUT"""
import sys

import cv2
import rtsurf

first, second = cv2.imread(sys.argv[1]), cv2.imread(sys.argv[2])
surf = rtsurf.SURF_create(hessianThreshold=400)
keypoints1, descriptors1 = surf.detectAndCompute(first, None)
keypoints2, descriptors2 = surf.detectAndCompute(second, None)
pairs = cv2.BFMatcher(surf.defaultNorm()).knnMatch(descriptors1, descriptors2, k=2)
good = [m for m, n in pairs if m.distance < 0.7 * n.distance]  # Lowe's ratio test
drawn = cv2.drawMatches(first, keypoints1, second, keypoints2, good, None,
                        flags=cv2.DrawMatchesFlags_NOT_DRAW_SINGLE_POINTS)
cv2.imwrite(sys.argv[3], drawn)
print(f"{len(good)} matches of {len(keypoints1)} and {len(keypoints2)} keypoints")
